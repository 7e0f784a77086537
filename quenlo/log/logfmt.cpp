#include "log/logfmt.hpp"

#include <utf8proc.h>

#include <array>
#include <cstdint>

#include "util/utf8.hpp"

namespace quenlo::log {
namespace {

bool isPrintable(char32_t rune) {
  if (rune == U' ') {
    return true;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(rune))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO: return true;
    default: return false;
  }
}

bool isSpace(char32_t rune) {
  if ((rune >= 0x09 && rune <= 0x0D) || rune == 0x85) {
    return true;
  }
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(rune));
  return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

// A rune that may stand in a value unquoted: printable, no white space, not U+FFFD. Messages
// repeat, so each thread keeps the verdicts of the runes it met last.
bool plainRune(char32_t rune) {
  thread_local std::array<char32_t, 256> plain{};  // 0: none; runes below 0x80 never come here
  auto& slot = plain[rune & 0xFF];
  if (slot == rune) {
    return true;
  }
  bool verdict = rune != 0xFFFD && !isSpace(rune) && isPrintable(rune);
  if (verdict) {
    slot = rune;
  }
  return verdict;
}

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHex[(value >> shift) & 0xF]);
  }
}

}  // namespace

bool needsQuoting(std::string_view text) {
  if (text.empty()) {
    return true;
  }
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b == '\\') {
        ++i;
        continue;
      }
      if (b <= 0x20 || b == '=' || b == '"' || b == 0x7F) {
        return true;
      }
      ++i;
      continue;
    }
    char32_t rune = 0;
    auto n = util::decodeRune(text, i, rune);
    if (n == 0 || !plainRune(rune)) {
      return true;
    }
    i += n;
  }
  return false;
}

void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      switch (b) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\v': out += "\\v"; continue;
        default: break;
      }
      if (b < 0x20 || b == 0x7F) {
        out += "\\x";
        appendHex(out, b, 2);
      } else {
        out.push_back(static_cast<char>(b));
      }
      continue;
    }
    char32_t rune = 0;
    auto n = util::decodeRune(text, i, rune);
    if (n == 0) {
      out += "\\x";
      appendHex(out, b, 2);
      ++i;
      continue;
    }
    if (isPrintable(rune)) {
      out.append(text.substr(i, n));
    } else if (rune < 0x10000) {
      out += "\\u";
      appendHex(out, rune, 4);
    } else {
      out += "\\U";
      appendHex(out, rune, 8);
    }
    i += n;
  }
  out.push_back('"');
}

void appendValue(std::string& out, std::string_view text) {
  if (needsQuoting(text)) {
    appendQuoted(out, text);
  } else {
    out.append(text);
  }
}

}  // namespace quenlo::log
