// The form zone names are compared in, whoever wrote them and however.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenlo::names {

// Inputs longer than this are refused before any work.
inline constexpr std::size_t kMaxInputBytes = 255;

// `text` case-folded (Unicode's full folding), in compatibility form (full-width letters as
// ASCII), accents and other marks removed, "_", "-" and runs of white space as one blank, blanks
// at either end trimmed: "Sao_Paulo", "são paulo" and "SÃO-PAULO" share "sao paulo". nullopt
// for text that is not UTF-8, holds a control character (NUL too) or is longer than
// kMaxInputBytes.
[[nodiscard]] std::optional<std::string> nameKey(std::string_view text);

}  // namespace quenlo::names
