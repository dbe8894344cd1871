// Opening an address in the user's browser.
#include "engine/platform/desktop/UrlLauncher.h"

#include "runtime/TextCase.h"

#include <algorithm>

namespace qx::desktop {

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && rt::equalNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

} // namespace

bool IsOpenableUrl(const std::string& url)
{
    const bool schemeOk = [&] {
        for (const char* scheme : {"http://", "https://", "file:"}) {
            const std::string prefix = scheme;
            if (startsWithNoCase(url, prefix) && url.size() > prefix.size()) return true;
        }
        return false;
    }();
    if (!schemeOk) return false;
    // Space, the control bytes 0x00 to 0x1F and DEL make the address unopenable; bytes from 0x80
    // up pass.
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

Launch openUrl(const std::string& command, const std::string& url, pid_t& pid)
{
    // A refused address never starts a process.
    if (!IsOpenableUrl(url)) return Launch::Refused;
    // The address is argument 1 of its own, never parsed by a shell.
    switch (spawnProgram({command, url}, pid)) {
    case SpawnResult::Started: return Launch::Started;
    case SpawnResult::NotFound: return Launch::NotFound;
    default: return Launch::Failed;
    }
}

} // namespace qx::desktop
