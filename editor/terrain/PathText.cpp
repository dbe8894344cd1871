// Text rules the document commands and the exports apply to paths: extension tests, folder and name.
#include "editor/terrain/PathText.h"

#include "runtime/TextCase.h"

namespace PathText {

namespace {

size_t lastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

} // namespace

bool HasExtension(std::string_view path, std::string_view upperExtension)
{
    if (path.size() < upperExtension.size()) return false;
    return rt::equalNoCase(path.substr(path.size() - upperExtension.size()), upperExtension);
}

std::string FolderOf(std::string_view path)
{
    const size_t sep = lastSeparator(path);
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

std::string NameOf(std::string_view path)
{
    const size_t sep = lastSeparator(path);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string WithoutLastFour(std::string_view path)
{
    return path.size() < 4 ? std::string() : std::string(path.substr(0, path.size() - 4));
}

} // namespace PathText
