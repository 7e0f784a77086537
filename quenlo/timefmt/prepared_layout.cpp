#include "timefmt/prepared_layout.hpp"

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_map>

#include "timefmt/time_format.hpp"

namespace quenlo::timefmt {
namespace {

bool isFlag(char c) { return c == '_' || c == '-' || c == '0' || c == '^' || c == '#'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where the conversion that begins at text[at] ('%') ends, as strftime reads it: flags, a width,
// an E or O modifier, then one character; the end of the text or a NUL ends it early.
std::size_t conversionEnd(std::string_view text, std::size_t at) {
  auto i = at + 1;
  while (i < text.size() && isFlag(text[i])) {
    ++i;
  }
  while (i < text.size() && isDigit(text[i])) {
    ++i;
  }
  if (i < text.size() && (text[i] == 'E' || text[i] == 'O')) {
    ++i;
  }
  if (i < text.size() && text[i] != '\0') {
    ++i;
  }
  return i;
}

}  // namespace

std::size_t minimumRenderedLength(std::string_view spec) {
  std::size_t i = 1;
  bool unpadded = false;
  while (i < spec.size() && isFlag(spec[i])) {
    unpadded = unpadded || spec[i] == '-';
    ++i;
  }
  std::size_t width = 0;
  while (i < spec.size() && isDigit(spec[i])) {
    // As strftime reads it: a width beyond INT_MAX is INT_MAX.
    width = std::min<std::size_t>(width * 10 + static_cast<std::size_t>(spec[i] - '0'), INT_MAX);
    ++i;
  }
  bool modified = i < spec.size() && (spec[i] == 'E' || spec[i] == 'O');
  if (modified) {
    ++i;
  }
  if (i >= spec.size()) {
    return std::max(width, spec.size());  // unfinished: copied as it stands
  }
  std::size_t shortest = 0;
  switch (spec[i]) {
    case 'a':
    case 'b':
    case 'h':
    case 'B': shortest = 3; break;
    case 'A': shortest = 6; break;
    case 'c': shortest = 21; break;
    case 'D':
    case 'T':
    case 'x':
    case 'X': shortest = 8; break;
    case 'F': shortest = 7; break;
    case 'r': shortest = 11; break;
    case 'R': shortest = 5; break;
    case 'p':
    case 'P': shortest = 2; break;
    case 'd':
    case 'e':
    case 'H':
    case 'I':
    case 'k':
    case 'l':
    case 'm':
    case 'M':
    case 'S':
    case 'U':
    case 'V':
    case 'W': shortest = unpadded ? 1 : 2; break;
    case 'j': shortest = unpadded ? 1 : 3; break;
    case 'C':  // the year's parts: a single digit for some early years
    case 'g':
    case 'y':
    case 'G':
    case 'n':
    case 's':
    case 't':
    case 'u':
    case 'w':
    case 'Y':
    case 'z':
    case '%': shortest = 1; break;
    case 'Z': shortest = 0; break;
    default: shortest = spec.size(); break;
  }
  if (modified) {
    // A modifier that the conversion does not take makes it unknown: its own text.
    shortest = std::min(shortest, spec.size());
  }
  return std::max(width, shortest);
}

namespace {

// Renders one conversion with at most `budget` bytes of output, appended to `out`; false when
// it renders more.
bool renderConversion(const std::tm& tm, std::string_view spec, std::size_t budget,
                      std::string& out) {
  thread_local std::string pattern;
  thread_local std::string buffer;
  // strftime returns 0 both for an empty rendering and for a buffer too small, so a leading
  // plain character keeps every rendering that fits non-empty.
  pattern.clear();
  pattern.push_back('x');
  pattern.append(spec);
  auto size = std::min(budget, kMaxRenderedBytes) + 2;
  if (buffer.size() < size) {
    buffer.resize(size);
  }
  auto n = strftime_l(buffer.data(), size, pattern.c_str(), &tm, cLocale());
  if (n == 0) {
    return false;
  }
  out.append(buffer.data() + 1, n - 1);
  return true;
}

}  // namespace

PreparedLayout::PreparedLayout(std::string_view layout, bool named)
    : layout_(layout), hash_(std::hash<std::string_view>{}(layout)), named_(named) {
  if (layout_.empty()) {
    alwaysDefault_ = true;
    return;
  }
  // As renderLayout writes seconds in: each "%s" that is not the second half of a "%" pair.
  for (std::size_t i = 0; named_ && i + 1 < layout_.size(); ++i) {
    if (layout_[i] == '%') {
      hasSeconds_ = hasSeconds_ || layout_[i + 1] == 's';
      ++i;
    }
  }
  if (hasSeconds_) {
    auto seconds = std::to_string(Moment::Now().UnixSeconds());
    Prepare({seconds.size(), seconds.front() == '-', seconds == "0"}, seconds);
  } else {
    Prepare({}, {});
  }
}

void PreparedLayout::Prepare(const SecondsShape& shape, std::string_view seconds) {
  shape_ = shape;
  template_.clear();
  seconds_.clear();
  pieces_.clear();
  specs_.clear();
  if (hasSeconds_) {
    template_.reserve(layout_.size() + seconds.size());
    for (std::size_t i = 0; i < layout_.size(); ++i) {
      if (layout_[i] == '%' && i + 1 < layout_.size()) {
        if (layout_[i + 1] == 's') {
          seconds_.push_back(static_cast<std::uint32_t>(template_.size()));
          template_.append(seconds);
        } else {
          template_.append(layout_, i, 2);
        }
        ++i;
        continue;
      }
      template_.push_back(layout_[i]);
    }
  }
  std::string_view text = hasSeconds_ ? std::string_view(template_) : std::string_view(layout_);
  auto holdsSeconds = [&](std::size_t begin, std::size_t end) {
    // The last written-in seconds that begin before `end` reach past `begin`.
    auto after = std::lower_bound(seconds_.begin(), seconds_.end(), end);
    return after != seconds_.begin() && *std::prev(after) + shape.Length > begin;
  };
  std::unordered_map<std::string_view, std::int32_t> known;
  fixedLength_ = 0;
  std::size_t minimum = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = 0;
    std::int32_t kind = kText;
    if (text[i] == '%') {
      end = conversionEnd(text, i);
      auto spec = text.substr(i, end - i);
      minimum += minimumRenderedLength(spec);
      if (holdsSeconds(i, end)) {
        kind = kSecondsSpec;
      } else {
        auto [at, added] = known.try_emplace(spec, static_cast<std::int32_t>(specs_.size()));
        if (added) {
          specs_.push_back(
              {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(spec.size()), 0});
        }
        kind = at->second;
        ++specs_[static_cast<std::size_t>(kind)].Count;
      }
    } else {
      end = std::min(text.find('%', i), text.size());
      kind = holdsSeconds(i, end) ? kSecondsText : kText;
      fixedLength_ += end - i;
      minimum += end - i;
    }
    pieces_.push_back({static_cast<std::uint32_t>(i), kind});
    i = end;
  }
  refusedForShape_ = minimum > kMaxRenderedBytes;
  if (!refusedForShape_ && !hasSeconds_) {
    // Conversions that strftime does not know render as their own text whatever the moment,
    // and no other conversion ever does: a layout of only those renders as itself.
    std::tm any{};
    any.tm_mday = 1;
    any.tm_zone = "UTC";
    bool itself = true;
    std::string rendering;
    for (const auto& spec : specs_) {
      auto own = text.substr(spec.Begin, spec.Length);
      rendering.clear();
      itself = itself && renderConversion(any, own, own.size(), rendering) && rendering == own;
    }
    refusedForShape_ = itself;
  }
  if (refusedForShape_ && !hasSeconds_) {
    Forget();
  }
}

void PreparedLayout::Forget() {
  alwaysDefault_ = true;
  std::string().swap(layout_);
  std::string().swap(template_);
  std::vector<std::uint32_t>().swap(seconds_);
  std::vector<Piece>().swap(pieces_);
  std::vector<Spec>().swap(specs_);
}

std::string_view PreparedLayout::PieceText(std::size_t i) const {
  std::string_view text = hasSeconds_ ? std::string_view(template_) : std::string_view(layout_);
  std::size_t end = i + 1 < pieces_.size() ? pieces_[i + 1].Begin : text.size();
  return text.substr(pieces_[i].Begin, end - pieces_[i].Begin);
}

std::string_view PreparedLayout::WithSeconds(std::size_t i, std::string_view seconds) {
  auto piece = PieceText(i);
  std::size_t begin = pieces_[i].Begin;
  std::size_t end = begin + piece.size();
  scratch_.assign(piece);
  // Written-in seconds that reach into the piece, the first of them perhaps begun before it.
  auto first = std::lower_bound(seconds_.begin(), seconds_.end(), begin);
  if (first != seconds_.begin() && *std::prev(first) + seconds.size() > begin) {
    --first;
  }
  for (auto at = first; at != seconds_.end() && *at < end; ++at) {
    auto from = std::max<std::size_t>(*at, begin);
    auto to = std::min<std::size_t>(*at + seconds.size(), end);
    std::copy_n(seconds.data() + (from - *at), to - from, scratch_.data() + (from - begin));
  }
  return scratch_;
}

void PreparedLayout::Render(const Moment& t, std::string& out) {
  out.clear();
  std::string seconds;
  if (!alwaysDefault_ && hasSeconds_) {
    seconds = std::to_string(t.UnixSeconds());
    SecondsShape shape{seconds.size(), seconds.front() == '-', seconds == "0"};
    if (!(shape == shape_)) {
      Prepare(shape, seconds);
    }
  }
  if (alwaysDefault_ || refusedForShape_) {
    out = defaultRendering(t);
    return;
  }
  const std::tm tm = calendarOf(t);
  std::string_view text = hasSeconds_ ? std::string_view(template_) : std::string_view(layout_);
  auto fallBack = [&] { out = defaultRendering(t); };

  // The length first, from each distinct conversion rendered once, so that a rendering over
  // the limit costs no more than its conversions.
  std::size_t total = fixedLength_;
  rendered_.clear();
  renderedAt_.resize(specs_.size() + 1);
  for (std::size_t k = 0; k < specs_.size(); ++k) {
    const auto& spec = specs_[k];
    renderedAt_[k] = static_cast<std::uint32_t>(rendered_.size());
    auto budget = (kMaxRenderedBytes - total) / spec.Count;
    if (!renderConversion(tm, text.substr(spec.Begin, spec.Length), budget, rendered_)) {
      return fallBack();
    }
    total += spec.Count * (rendered_.size() - renderedAt_[k]);
  }
  renderedAt_[specs_.size()] = static_cast<std::uint32_t>(rendered_.size());
  // Conversions holding seconds are rendered one by one, in order, after the distinct ones.
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    if (pieces_[i].Kind == kSecondsSpec) {
      auto before = rendered_.size();
      if (!renderConversion(tm, WithSeconds(i, seconds), kMaxRenderedBytes - total, rendered_)) {
        return fallBack();
      }
      total += rendered_.size() - before;
      renderedAt_.push_back(static_cast<std::uint32_t>(rendered_.size()));
    }
  }
  if (total > kMaxRenderedBytes || total == 0) {
    return fallBack();
  }

  out.reserve(total);
  auto nextSeconds = specs_.size();
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    auto kind = pieces_[i].Kind;
    if (kind == kText) {
      out.append(PieceText(i));
    } else if (kind == kSecondsText) {
      out.append(WithSeconds(i, seconds));
    } else if (kind == kSecondsSpec) {
      out.append(rendered_, renderedAt_[nextSeconds],
                 renderedAt_[nextSeconds + 1] - renderedAt_[nextSeconds]);
      ++nextSeconds;
    } else {
      auto k = static_cast<std::size_t>(kind);
      out.append(rendered_, renderedAt_[k], renderedAt_[k + 1] - renderedAt_[k]);
    }
  }
  if (out == layout_) {
    return fallBack();
  }
}

}  // namespace quenlo::timefmt
