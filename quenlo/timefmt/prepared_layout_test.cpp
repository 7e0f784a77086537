#include "timefmt/prepared_layout.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "timefmt/time_format.hpp"
#include "zones/zone_database.hpp"

namespace quenlo::timefmt {
namespace {

// What a stream has always sent for a layout: its rendering, or the default one where it is
// refused or empty.
std::string reference(const Moment& t, std::string_view layout) {
  std::string rendering;
  if (!layout.empty()) {
    if (auto laid = formatTime(t, layout)) {
      rendering = std::move(*laid);
    }
  }
  return rendering.empty() ? defaultRendering(t) : rendering;
}

Moment at(std::int64_t seconds, const char* zone) {
  return Moment{
      .Seconds = seconds, .Nanos = 0, .Zone = zone != nullptr ? zones::findZone(zone) : nullptr};
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out.append(piece);
  }
  return out;
}

TEST(PreparedLayout, RendersAsTheLayoutRendersAndKnowsTheAlwaysRefusedAtOnce) {
  struct Case {
    std::string Layout;
    bool AlwaysDefault;
  };
  const Case cases[] = {
      {"", true},
      {"%H:%M:%S", false},
      {"%Y-%m-%d %H:%M:%S %Z %z", false},
      {"plain text", true},             // renders as itself
      {"%q%Q %Ea %-", true},            // conversions strftime does not know
      {"%1048577Y", true},              // wider than a rendering may be
      {repeated("%c", 60000), true},    // 21 bytes at least, 60000 times
      {repeated("%Y", 200000), false},  // 800 KB, within the limit
      {repeated("%Y", 263000), false},  // over it, known once rendered
      {repeated("%A", 170000), false},  // over it or not by the weekday
      {"%s and %%s and %-s %E%s %-%s %5%s", false},
      {std::string("%Y\0%s\0%", 7), false},
      {"%^a %#Z %_d %-d %05Y %Ey %Od %+ %%", false},
      {"%", true},  // a lone "%" renders as itself
  };
  const char* zones[] = {nullptr, "Asia/Tokyo", "America/New_York", "UTC", "Asia/Kolkata"};
  const std::int64_t moments[] = {1798986949,   1798986950,   0,         -1, 1700000000,
                                  253402300799, -62135596800, 4102444800};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Layout.substr(0, 60));
    for (const auto* zone : zones) {
      SCOPED_TRACE(zone != nullptr ? zone : "local");
      PreparedLayout layout(c.Layout, zone != nullptr);
      EXPECT_EQ(layout.AlwaysDefault(), c.AlwaysDefault);
      std::string out;
      for (auto seconds : moments) {
        SCOPED_TRACE(seconds);
        auto t = at(seconds, zone);
        layout.Render(t, out);
        EXPECT_EQ(out, reference(t, c.Layout));
      }
    }
  }
}

// Layouts drawn from the pieces strftime reads differently, against the whole layout rendered
// as before, at moments across the calendar; a failure prints its seed.
TEST(PreparedLayout, MatchesTheWholeRenderingForRandomLayouts) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  const std::vector<std::string> pieces = {
      "%",     "%%",   "%s",  "%Y", "%-d", "%E", "%O", "%5", "%_", "%^a", "%#Z",
      "%Ey",   "%Oq",  "%10", "%c", "%z",  "%-", "%0", "%j", "%k", "%n",  "%t",
      "%+",    "%G",   "%V",  "%p", "a",   "-",  "9",  "s",  "E",  " ",   std::string(1, '\0'),
      "%300Y", "%-9s", "%Es"};
  const char* zones[] = {nullptr, "Asia/Tokyo", "Europe/London", "Australia/Lord_Howe"};
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<std::int64_t> seconds(-62135596800, 253402300799);
  std::uniform_int_distribution<std::int64_t> nearNow(946684800, 4102444800);
  std::string out;
  for (int i = 0; i < 3000; ++i) {
    std::string layout;
    for (int n = length(random); n > 0; --n) {
      layout += pieces[piece(random)];
    }
    const auto* zone = zones[static_cast<std::size_t>(i) % std::size(zones)];
    PreparedLayout prepared(layout, zone != nullptr);
    for (int m = 0; m < 4; ++m) {
      auto t = at(m % 2 == 0 ? nearNow(random) : seconds(random), zone);
      prepared.Render(t, out);
      ASSERT_EQ(out, reference(t, layout)) << "layout \"" << layout << "\" at " << t.Seconds
                                           << " in " << (zone != nullptr ? zone : "local");
    }
  }
}

// The bound that lets a layout be refused before any moment holds for every conversion, with
// every flag, modifier and a width, at moments across the calendar and in zones of every kind.
TEST(PreparedLayout, NoConversionRendersShorterThanItsMinimum) {
  const std::string conversions = "aAbBcCdDeFgGhHIjklmMnpPrRsStTuUVwWxXyYzZ%+qQ1";
  const char* flags[] = {"", "-", "_", "0", "^", "#", "-^"};
  const char* modifiers[] = {"", "E", "O"};
  const char* widths[] = {"", "1", "3"};
  const char* zones[] = {nullptr, "UTC", "Asia/Kolkata", "America/St_Johns"};
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> seconds(-62135596800, 253402300799);
  for (char c : conversions) {
    for (const auto* flag : flags) {
      for (const auto* modifier : modifiers) {
        for (const auto* width : widths) {
          auto spec = std::string("%") + flag + width + modifier + c;
          auto minimum = minimumRenderedLength(spec);
          for (int m = 0; m < 40; ++m) {
            auto t = at(seconds(random), zones[m % std::size(zones)]);
            auto rendered = renderLayout(t, spec);
            ASSERT_TRUE(rendered) << spec;
            ASSERT_GE(rendered->size(), minimum) << spec << " at " << t.Seconds;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quenlo::timefmt
