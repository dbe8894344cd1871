// The per-user driver settings store in the user's configuration folder.
#include "engine/core/DriverSettings.h"

#include "engine/core/Error.h"
#include "runtime/IniFile.h"
#include "runtime/NumberText.h"
#include "runtime/Paths.h"

namespace qx::DriverSettings {

namespace {

constexpr const char* kSection = "Driver";

// Made only while a folder is set: glibc destroys the exiting thread's thread_local objects before any exit
// handler, freeing memory, which a signal handler's exit on a thread that never set one must not do.
thread_local std::string* folderOverride = nullptr;

} // namespace

std::string folder()
{
    if (folderOverride != nullptr) return *folderOverride;
    return rt::userConfigFolder("Quillmaren8");
}

void setFolder(const std::string& value)
{
    delete folderOverride;
    folderOverride = value.empty() ? nullptr : new std::string(value);
}

std::string path() { return rt::joinPath(folder(), "settings.ini"); }

std::string read(const std::string& key, const std::string& fallback)
{
    return rt::getProfileString(path(), kSection, key, fallback);
}

double readNumber(const std::string& key, const std::string& fallback) { return rt::val(read(key, fallback)); }

void write(const char* method, const std::string& key, const std::string& value)
{
    if (!rt::makeFolders(folder()) || !rt::writeProfileString(path(), kSection, key, value)) {
        throw Error(QX_ERR_PATH_ACCESS, method, "Path/File access error: cannot write " + path());
    }
}

} // namespace qx::DriverSettings
