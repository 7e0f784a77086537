#include "names/cldr_xml_reader.hpp"

#include <fstream>
#include <sstream>

namespace quenlo::names::testing {
namespace {

std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    auto end = text.find(';', i);
    auto entity = text.substr(i + 1, end - i - 1);
    if (entity == "amp") {
      out.push_back('&');
    } else if (entity == "lt") {
      out.push_back('<');
    } else if (entity == "gt") {
      out.push_back('>');
    } else if (entity == "quot") {
      out.push_back('"');
    } else if (entity == "apos") {
      out.push_back('\'');
    }
    i = end;
  }
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::vector<XmlElement> readXml(const std::string& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::vector<XmlElement> elements;
  std::vector<std::size_t> open;
  std::size_t i = 0;
  while ((i = text.find('<', i)) != std::string::npos) {
    if (text.compare(i, 4, "<!--") == 0) {
      i = text.find("-->", i) + 3;
      continue;
    }
    if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
      i = text.find('>', i) + 1;
      continue;
    }
    auto end = text.find('>', i);
    std::string_view tag(text.data() + i + 1, end - i - 1);
    i = end + 1;
    if (tag.starts_with('/')) {
      if (!open.empty()) {
        open.pop_back();
      }
      continue;
    }
    bool empty = tag.ends_with('/');
    if (empty) {
      tag.remove_suffix(1);
    }
    XmlElement element;
    std::size_t at = 0;
    while (at < tag.size() && !isSpace(tag[at])) {
      ++at;
    }
    element.Name = tag.substr(0, at);
    while (at < tag.size()) {
      while (at < tag.size() && isSpace(tag[at])) {
        ++at;
      }
      auto equals = tag.find('=', at);
      if (equals == std::string_view::npos) {
        break;
      }
      auto quote = tag[equals + 1];
      auto close = tag.find(quote, equals + 2);
      element.Attributes.emplace(std::string(tag.substr(at, equals - at)),
                                 decoded(tag.substr(equals + 2, close - equals - 2)));
      at = close + 1;
    }
    element.Parents = open;
    if (!empty) {
      auto next = text.find('<', i);
      element.Text = decoded(std::string_view(text).substr(i, next - i));
      open.push_back(elements.size());
    }
    elements.push_back(std::move(element));
  }
  return elements;
}

}  // namespace quenlo::names::testing
