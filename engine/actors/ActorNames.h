// Name comparisons of the actor lookups: upper case and blank trimming of fixed-size text fields.
#pragma once

#include <string>

namespace qx::ActorNames {

// ASCII letters in upper case; other bytes unchanged.
std::string upper(std::string text);
// Blanks removed at both ends; NUL characters are no blanks and stay.
std::string trimBlanks(const std::string& text);

} // namespace qx::ActorNames
