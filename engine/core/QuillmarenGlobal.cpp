// Engine-wide procedures every subsystem calls: the debug log.
#include "engine/core/QuillmarenGlobal.h"

#include "engine/core/EngineState.h"
#include "engine/core/EngineVersion.h"
#include "runtime/ClockText.h"
#include "runtime/Paths.h"

#include <cstdio>

namespace qx::QuillmarenGlobal {

namespace {

std::string framed(const std::string& inner)
{
    // "#" at both ends, the text padded with blanks to 51 characters in all.
    std::string line = "#" + inner;
    if (line.size() < 50) line.append(50 - line.size(), ' ');
    return line.substr(0, 50) + "#";
}

} // namespace

std::string LogBanner()
{
    const std::string hashes(51, '#');
    std::string b;
    b += hashes + "\r\n";
    b += "#           Quillmaren3D Log file                 #\r\n";
    b += framed("           www.quillmaren3d.org") + "\r\n";
    b += hashes + "\r\n";
    b += hashes + "\r\n";
    b += framed(" Please report bug : bugs@quillmaren3d.org") + "\r\n";
    b += hashes + "\r\n";
    b += hashes + "\r\n";
    b += "            Engine Version : " + std::to_string(kEngineMajor) + "." + std::to_string(kEngineMinor) +
         std::to_string(kEngineRevision) + "\r\n";
    b += hashes + "\r\n";
    b += "\r\n";
    b += "    Engine started at " + rt::logDateTimeNow() + "\r\n";
    b += "\r\n";
    return b;
}

void WriteLog(const std::string& text, bool header)
{
    try {
        const std::string& name = engineState().core.DebugFileName;
        if (name.empty()) return;
        const std::string path = rt::mapPath(name);
        std::FILE* file = std::fopen(path.c_str(), header ? "wb" : "ab");
        if (file == nullptr) return;
        const std::string out = header ? LogBanner() : rt::logDateTimeNow() + " | " + text + "\r\n";
        std::fwrite(out.data(), 1, out.size(), file);
        std::fclose(file);
    } catch (...) {
        // The log never fails its caller.
    }
}

} // namespace qx::QuillmarenGlobal
