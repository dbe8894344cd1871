// Engine-wide procedures every subsystem calls: the debug log.
#pragma once

#include <string>

namespace qx::QuillmarenGlobal {

// Header true: recreates the log file `DebugFileName` with its 13-line banner (text not written).
// Header false: appends one entry line "date time | text". Never throws; a failed write loses the line.
void WriteLog(const std::string& text, bool header = false);

// The 13 banner lines written when the log is recreated.
std::string LogBanner();

} // namespace qx::QuillmarenGlobal
