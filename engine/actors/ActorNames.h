// Name comparisons of the actor lookups: blank trimming of fixed-size text fields (case: rt::upperCase).
#pragma once

#include <string>

namespace qx::ActorNames {

// Blanks removed at both ends; NUL characters are no blanks and stay.
std::string trimBlanks(const std::string& text);

} // namespace qx::ActorNames
