// Whether the first day of a lunar month is in doubt.
#pragma once

namespace quenlo::chinese {

// Whether a new moon (Unix seconds) lies so near midnight, where the calendar counts its days,
// that the day it falls on is in doubt: nearer than the theories' error and the uncertainty of
// ΔT then allow.
[[nodiscard]] bool monthStartInDoubt(double newMoon);

}  // namespace quenlo::chinese
