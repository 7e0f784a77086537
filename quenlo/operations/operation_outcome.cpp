#include "operations/operation_outcome.hpp"

#include <utility>

#include "json/writer.hpp"
#include "log/logger.hpp"

namespace quenlo {
namespace {

// The first `count` characters of UTF-8 text; a byte that begins no character counts as one.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
      ++at;
    }
  }
  return text.substr(0, at);
}

// The value as the hint shows it: text as JSON writes it, anything else as its JSON text.
std::string shown(const json::Value& value) {
  std::string out;
  if (const auto* text = value.AsString()) {
    json::appendString(out, *text);
  } else if (!json::appendValue(out, value)) {
    out = "a value that is no JSON";
  }
  return out;
}

}  // namespace

OperationOutcome failedOutcome(std::string_view record, std::string_view prefix,
                               const boost::system::error_code& ec,
                               std::optional<FailureHint> hint) {
  log::defaultLogger().Error(record, {log::text("error", ec.message())});
  return {nullptr, std::string(prefix) + ec.message(), false, std::move(hint)};
}

FailureHint argumentHint(std::string_view argument, std::vector<std::string> suggestions) {
  return {std::string(argument), nullptr, {}, std::move(suggestions)};
}

void fillHintValue(FailureHint& hint, const json::Object& data) {
  auto it = data.find(hint.Argument);
  if (it == data.end()) {
    hint.Value = nullptr;
  } else if (const auto* text = it->second.AsString()) {
    hint.Value = firstCharacters(*text, kMaxHintValueChars);
  } else {
    auto written = shown(it->second);
    hint.Value = written.size() > kMaxHintValueChars ? written.substr(0, kMaxHintValueChars)
                                                     : std::move(written);
  }
}

json::Value hintObject(const FailureHint& hint) {
  json::Array suggestions;
  for (const auto& s : hint.Suggestions) {
    suggestions.emplace_back(s);
  }
  return json::Object{{"argument", hint.Argument},
                      {"value", hint.Value},
                      {"expected", hint.Expected},
                      {"suggestions", std::move(suggestions)}};
}

std::string hintParagraph(const FailureHint& hint, std::string_view reason) {
  std::string out = "The argument \"" + hint.Argument + "\" ";
  if (hint.Value.IsNull()) {
    out += "is missing";
  } else {
    out += "was given as " + shown(hint.Value);
  }
  out += " and refused (" + std::string(reason) + ").";
  if (!hint.Expected.empty()) {
    out += " Expected: " + hint.Expected + ".";
  }
  if (!hint.Suggestions.empty()) {
    out += " Did you mean: ";
    for (std::size_t i = 0; i < hint.Suggestions.size(); ++i) {
      out += (i == 0 ? "" : ", ") + hint.Suggestions[i];
    }
    out += "?";
  }
  return out;
}

std::string failureText(const OperationOutcome& outcome) {
  if (!outcome.Hint) {
    return outcome.Message;
  }
  // The reason is the message's text after its prefix ("时间转换失败: 无效的时间").
  auto colon = outcome.Message.find(": ");
  auto reason = colon == std::string::npos ? std::string_view(outcome.Message)
                                           : std::string_view(outcome.Message).substr(colon + 2);
  return outcome.Message + "\n\n" + hintParagraph(*outcome.Hint, reason);
}

}  // namespace quenlo
