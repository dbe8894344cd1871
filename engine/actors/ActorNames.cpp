// Name comparisons of the actor lookups: upper case and blank trimming of fixed-size text fields.
#include "engine/actors/ActorNames.h"

#include <cctype>

namespace qx::ActorNames {

std::string upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace qx::ActorNames
