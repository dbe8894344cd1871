// The eight recent documents: moving a path to the top and showing the list in the File menu.
#pragma once

#include <string>

namespace ModRecentFiles {

// The menu model's names of recent entry i (1 to 8) and of the separator below the entries.
std::string MenuItemName(int index);
inline constexpr const char* kSeparatorName = "cmdRmbSpace";

// Puts the path at position 1 (an equal entry moves up, a new one pushes the last out), then refreshes.
void AddRecentFile(const std::string& path);

// Trims every entry, hides the empty ones, captions the others and shows the separator when any shows.
void RefreshRecentMenu();

// The caption of entry i: the path itself below 32 characters, else "&i. " + its first 3 characters +
// "..." + the tail of its last 26 characters from their first separator (all 26 when none).
std::string Caption(const std::string& path, int index);

// The document title of an entry: the characters after its last separator.
std::string Title(const std::string& path);

} // namespace ModRecentFiles
