// Name comparisons of the actor lookups: blank trimming of fixed-size text fields (case: rt::upperCase).
#include "engine/actors/ActorNames.h"

namespace qx::ActorNames {

std::string trimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace qx::ActorNames
