#include <algorithm>
#include <string>
#include <vector>

#include "names/name_index.hpp"
#include "names/name_key.hpp"
#include "names/zone_resolver.hpp"
#include "util/utf8.hpp"

namespace quenlo::names {
namespace {

std::u32string codePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t rune = 0;
    auto length = util::decodeRune(text, i, rune);
    if (length == 0) {
      break;
    }
    out.push_back(rune);
    i += length;
  }
  return out;
}

// Keys as code points, each with the name to offer for it: what the caller could write.
struct Spelling {
  std::u32string Key;
  std::string Offer;
  Found By = Found::kDatabase;
};

const std::vector<Spelling>& spellings() {
  static const std::vector<Spelling> kSpellings = [] {
    std::vector<Spelling> all;
    for (const auto& [key, names] : NameIndex::Get().Entries()) {
      const auto& first = names.front();
      // A city's match carries its country ("Beijing, CN"); the offer is the name alone.
      auto offer = first.Match;
      if (first.By == Found::kCity) {
        offer.resize(offer.rfind(", "));
      }
      all.push_back({codePoints(key), std::move(offer), first.By});
    }
    // An order that does not hang on the hash map's: by kind, then by name.
    std::sort(all.begin(), all.end(), [](const Spelling& a, const Spelling& b) {
      return a.By != b.By ? a.By < b.By : a.Offer < b.Offer;
    });
    return all;
  }();
  return kSpellings;
}

// Levenshtein's distance, or more than `limit` as soon as it must be.
std::size_t distance(const std::u32string& a, const std::u32string& b, std::size_t limit) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (best > limit) {
      return limit + 1;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> nearestNames(std::string_view input, std::size_t count) {
  auto key = nameKey(input);
  if (!key || key->empty() || count == 0) {
    return {};
  }
  auto wanted = codePoints(*key);
  // Near means a third of the name's letters at most, and at least two edits allowed.
  std::size_t limit = std::max<std::size_t>(2, wanted.size() / 3);
  struct Near {
    std::size_t Distance;
    const Spelling* Name;
  };
  std::vector<Near> near;
  for (const auto& spelling : spellings()) {
    auto gap = spelling.Key.size() > wanted.size() ? spelling.Key.size() - wanted.size()
                                                   : wanted.size() - spelling.Key.size();
    if (gap > limit) {
      continue;
    }
    auto d = distance(wanted, spelling.Key, limit);
    if (d <= limit) {
      near.push_back({d, &spelling});
    }
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const Near& a, const Near& b) { return a.Distance < b.Distance; });
  std::vector<std::string> out;
  for (const auto& n : near) {
    if (out.size() == count) {
      break;
    }
    if (std::find(out.begin(), out.end(), n.Name->Offer) == out.end()) {
      out.push_back(n.Name->Offer);
    }
  }
  return out;
}

}  // namespace quenlo::names
