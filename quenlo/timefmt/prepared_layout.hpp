// A caller's layout read once for rendering many moments: what is fixed text and what is a
// conversion, so that a moment costs what its rendering writes, and a layout that can only ever
// be refused is known before the first moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "timefmt/moment.hpp"

namespace quenlo::timefmt {

// The fewest bytes that one conversion ("%" up to its conversion character) renders in the C
// locale, whatever the moment (the years 1 to 9999) and zone: its width when it has one, at least
// its shortest rendering, and its own text for one that strftime does not know.
[[nodiscard]] std::size_t minimumRenderedLength(std::string_view conversion);

class PreparedLayout {
 public:
  // For moments of one zone (`named`: a named zone, whose %s is written in as renderLayout
  // writes it); an empty layout is the default rendering.
  PreparedLayout(std::string_view layout, bool named);

  // What formatTime(t, layout) renders, or the default rendering where it is refused or empty;
  // byte for byte. Not for two threads at once.
  void Render(const Moment& t, std::string& out);

  // Every moment gets the default rendering: the layout is empty, renders as itself, or is
  // longer than a rendering may be, whatever the moment. Such a layout keeps nothing.
  [[nodiscard]] bool AlwaysDefault() const { return alwaysDefault_; }
  // The layout as given; empty once it always renders the default.
  [[nodiscard]] std::string_view Text() const { return layout_; }
  [[nodiscard]] std::size_t Hash() const { return hash_; }

 private:
  // How the text of a moment's Unix seconds looks where it is written in for %s; the spans it
  // covers depend only on this.
  struct SecondsShape {
    std::size_t Length = 0;
    bool Negative = false;
    bool Zero = false;
    bool operator==(const SecondsShape&) const = default;
  };
  struct Piece {
    std::uint32_t Begin;  // in template_; it ends where the next begins
    std::int32_t Kind;    // a conversion's index in specs_, or one of the kinds below
  };
  static constexpr std::int32_t kText = -1;         // fixed text
  static constexpr std::int32_t kSecondsText = -2;  // text holding written-in seconds
  static constexpr std::int32_t kSecondsSpec = -3;  // a conversion holding written-in seconds
  struct Spec {
    std::uint32_t Begin;
    std::uint32_t Length;
    std::uint32_t Count;  // how often it stands in the layout
  };

  void Prepare(const SecondsShape& shape, std::string_view seconds);
  [[nodiscard]] std::string_view PieceText(std::size_t i) const;
  // The piece with the moment's seconds written in.
  [[nodiscard]] std::string_view WithSeconds(std::size_t i, std::string_view seconds);
  void Forget();

  std::string layout_;
  std::size_t hash_ = 0;
  bool named_ = false;
  bool hasSeconds_ = false;  // named, and %s stands in the layout
  bool alwaysDefault_ = false;

  // For the current shape of the seconds.
  SecondsShape shape_;
  std::string template_;                // the layout with seconds written in, when hasSeconds_
  std::vector<std::uint32_t> seconds_;  // where written-in seconds begin in template_
  std::vector<Piece> pieces_;
  std::vector<Spec> specs_;
  std::size_t fixedLength_ = 0;  // of the text pieces
  bool refusedForShape_ = false;

  // Per moment.
  std::vector<std::uint32_t> renderedAt_;  // where each spec's rendering begins in rendered_
  std::string rendered_;
  std::string scratch_;
};

}  // namespace quenlo::timefmt
