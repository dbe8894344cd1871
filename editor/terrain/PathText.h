// Text rules the document commands and the exports apply to paths: extension tests, folder and name.
// Both "/" and "\" count as separators (paths may come from documents written on Windows).
#pragma once

#include <string>
#include <string_view>

namespace PathText {

// Whether the last characters of the path, upper-cased, equal the upper-case extension (".RLM").
bool HasExtension(std::string_view path, std::string_view upperExtension);

// The path up to and including its last separator; "" when it holds none.
std::string FolderOf(std::string_view path);

// The characters after the last separator; the whole path when it holds none.
std::string NameOf(std::string_view path);

// The path without its last four characters ("" when shorter).
std::string WithoutLastFour(std::string_view path);

} // namespace PathText
