#include "url/encoding.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

namespace quenlo::url {

std::optional<std::string> percentDecode(std::string_view text, bool plusIsSpace) {
  // Most paths and query values hold nothing to decode.
  if (text.find('%') == std::string_view::npos &&
      (!plusIsSpace || text.find('+') == std::string_view::npos)) {
    return std::string(text);
  }
  auto encoded = boost::urls::make_pct_string_view(text);
  if (!encoded) {
    return std::nullopt;
  }
  boost::urls::encoding_opts options;
  options.space_as_plus = plusIsSpace;
  return encoded->decode(options);
}

std::string formValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) {
      continue;
    }
    auto eq = pair.find('=');
    auto name = percentDecode(pair.substr(0, eq), true);
    auto value = percentDecode(
        eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (!name || !value) {
      continue;
    }
    if (*name == key) {
      return *value;
    }
  }
  return {};
}

std::string formEncode(std::string_view value) {
  boost::urls::encoding_opts options;
  options.space_as_plus = true;
  return boost::urls::encode(value, boost::urls::unreserved_chars, options);
}

bool isHostAndPort(std::string_view text) {
  auto authority = boost::urls::parse_authority(text);
  if (!authority || authority->has_userinfo() || authority->encoded_host().empty()) {
    return false;
  }
  auto kind = authority->host_type();
  if (kind != boost::urls::host_type::name && kind != boost::urls::host_type::ipv4 &&
      kind != boost::urls::host_type::ipv6) {
    return false;
  }
  // Boost.URL 1.81 may report a host that is only a prefix of the text: the host and port it
  // read must be all of it.
  if (authority->encoded_host_and_port() != text) {
    return false;
  }
  return !authority->has_port() || !authority->port().empty();
}

}  // namespace quenlo::url
