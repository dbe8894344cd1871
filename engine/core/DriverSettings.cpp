// The per-user driver settings store in the user's configuration folder.
#include "engine/core/DriverSettings.h"

#include "engine/core/Error.h"
#include "engine/names/WriteName.h"
#include "runtime/IniFile.h"
#include "runtime/NumberText.h"
#include "runtime/Paths.h"
#include "runtime/ThreadSlot.h"

namespace qx::DriverSettings {

namespace {

constexpr const char* kSection = "Driver";

// Being thread_local, a folder set by one thread is seen only by that thread; while the pointer is
// null, folder() falls back to the user's configuration folder.
thread_local std::string* folderOverride = nullptr; // made only while set (rt::replaceHeld)

} // namespace

std::string folder()
{
    if (folderOverride != nullptr) return *folderOverride;
    return rt::userConfigFolder("Quillmaren8");
}

void setFolder(const std::string& value)
{
    // An empty text is passed as "not set" rather than stored, which sends folder() back to the
    // user's configuration folder.
    rt::replaceHeld(folderOverride, value, !value.empty());
}

std::string path() { return rt::joinPath(folder(), "settings.ini"); }

std::string read(const std::string& key, const std::string& fallback)
{
    // Each read opens the file by its full path, so a change to the folder takes effect on the
    // next call.
    return rt::getProfileString(nameForWrite(path()), kSection, key, fallback);
}

double readNumber(const std::string& key, const std::string& fallback) { return rt::val(read(key, fallback)); }

void write(const char* method, const std::string& key, const std::string& value)
{
    // The folder is made first, so the first write on a new account can create the file. A failure
    // to make the folder and a failure to write the key raise the same path-access error, naming
    // the caller's method and the full file path.
    if (!rt::makeFolders(folder()) || !rt::writeProfileString(nameForWrite(path()), kSection, key, value)) {
        throw Error(QX_ERR_PATH_ACCESS, method, "Path/File access error: cannot write " + path());
    }
}

} // namespace qx::DriverSettings
