// Fuzzes the INI reader and the number scanner with arbitrary text.
#include "runtime/Errors.h"
#include "runtime/IniFile.h"
#include "runtime/NumberText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto ini = rt::IniFile::fromText(text);
        (void)ini.get("Driver", "Mode", "x");
        ini.set("Driver", "Mode", "1");
        (void)ini.text();
    } catch (const rt::FormatError&) {
        // a text past its bound
    }
    (void)rt::val(text);
    return 0;
}
