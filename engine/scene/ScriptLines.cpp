// ScriptLines: the lines of a text script, split at CR, LF or CR LF.
#include "engine/scene/ScriptLines.h"

#include "engine/names/ClientFile.h"
#include "engine/core/Error.h"
#include "runtime/Errors.h"

namespace qx {

namespace {

// A line is its string, and its own block of characters when they do not fit inside it.
void chargeLine(const std::string& line)
{
    rt::chargeLoad(1, sizeof(std::string) + (line.size() < sizeof(std::string) / 2 ? 0 : line.size() + 1));
}

// The bytes of the script file `find` answers with.
template <typename Find>
std::vector<uint8_t> readBytes(const Find& find, const std::string& shown, const char* method)
{
    // Finding and reading the file are charged to a load of its own: what the script's lines cost is for the
    // caller's load to pay as it keeps them, against its own bound.
    const rt::LoadBudget reading("script file", 0, ScriptLines::kBound, rt::LoadBudget::Separate{});
    std::string why;
    auto file = readFoundFile(find(), ScriptLines::kMaxFileBytes, why);
    if (!file) throw Error(QX_ERR_FILE_NOT_FOUND, method, "cannot read " + shown + (why.empty() ? "" : ": " + why));
    return std::move(file->bytes);
}

} // namespace

ScriptLines::ScriptLines(std::string_view text) : sourceBytes_(text.size())
{
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        chargeLine(line);
        lines_.push_back(std::move(line));
        line.clear();
    }
    if (!line.empty()) {
        chargeLine(line);
        lines_.push_back(std::move(line));
    }
}

std::vector<uint8_t> ScriptLines::readFile(const std::string& fileName, const char* method)
{
    return readBytes([&] { return findClientFile(fileName); }, fileName, method);
}

std::vector<uint8_t> ScriptLines::readFile(const NamedFile& file, const std::string& shown, const char* method)
{
    return readBytes([&] { return file; }, shown, method);
}

ScriptLines ScriptLines::fromFile(const std::string& fileName, const char* method)
{
    const std::vector<uint8_t> bytes = readFile(fileName, method);
    try {
        const rt::LoadBudget budget("script " + fileName, bytes.size(), kBound);
        return ScriptLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } catch (const rt::FormatError& e) {
        throw Error(QX_ERR_OUT_OF_MEMORY, method, e.what());
    }
}

bool ScriptLines::next(std::string& line)
{
    if (atEnd()) return false;
    line = lines_[next_++];
    return true;
}

} // namespace qx
