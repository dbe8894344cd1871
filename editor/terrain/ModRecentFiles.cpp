// The eight recent documents: moving a path to the top and showing the list in the File menu.
#include "editor/terrain/ModRecentFiles.h"

#include "editor/shell/MenuModel.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/PathText.h"

namespace ModRecentFiles {

namespace {

// The list is 1-based with exactly this many entries; both public functions redim it to 8 first,
// so indexes 1 to 8 are always valid.
constexpr int kEntries = 8;
// Paths shorter than this are captioned whole; longer ones are abbreviated.
constexpr size_t kShortPath = 32;
constexpr size_t kTail = 26;

// Strips only space characters, not tabs; an all-space or empty text gives "".
std::string trimmedSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

std::string MenuItemName(int index) { return "cmdRM" + std::to_string(index); }

void AddRecentFile(const std::string& path)
{
    auto& list = ModVariables::RecentFiles;
    if (list.size() != kEntries) list.redimPreserve(kEntries);
    // One past the last entry, meaning the path is not in the list.
    int found = kEntries + 1;
    for (int k = 1; k <= kEntries; ++k) {
        if (list[k] == path) {
            found = k;
            break;
        }
    }
    // Entries above the found one (or all but the last) move down one place.
    const int last = found <= kEntries ? found : kEntries;
    // Path found at 5: entries 1 to 4 move to 2 to 5, the old 5 is overwritten and 6 to 8 stay;
    // path not found: entry 8 drops out; found at 1: nothing moves.
    for (int k = last; k >= 2; --k) list[k] = list[k - 1];
    list[1] = path;
    RefreshRecentMenu();
}

void RefreshRecentMenu()
{
    auto& list = ModVariables::RecentFiles;
    if (list.size() != kEntries) list.redimPreserve(kEntries);
    MenuModel& menu = MenuModel::instance();
    bool anyShown = false;
    for (int i = 1; i <= kEntries; ++i) {
        // The trimmed text is written back into the shared list, so stored entries lose their
        // spaces too.
        list[i] = trimmedSpaces(list[i]);
        const std::string name = MenuItemName(i);
        if (list[i].empty()) {
            menu.setVisible(name, false);
            continue;
        }
        menu.setCaption(name, Caption(list[i], i));
        menu.setVisible(name, true);
        anyShown = true;
    }
    menu.setVisible(kSeparatorName, anyShown);
}

std::string Caption(const std::string& path, int index)
{
    if (path.size() < kShortPath) return path;
    // Example: "C:\Maps\Archive\Region\Mountains\north.map" (42 characters) as entry 2 keeps its
    // last 26, "Region\Mountains\north.map", cuts them at the first separator and gives "&2.
    // C:\...\Mountains\north.map".
    const std::string last = path.substr(path.size() - kTail);
    const size_t sep = last.find_first_of("/\\");
    const std::string tail = sep == std::string::npos ? last : last.substr(sep);
    return "&" + std::to_string(index) + ". " + path.substr(0, 3) + "..." + tail;
}

std::string Title(const std::string& path) { return PathText::NameOf(path); }

} // namespace ModRecentFiles
