// Helpers of the engine core tests: a private working folder and reading the debug log back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace coretest {

// A fresh folder that is also the current directory while the object lives.
class WorkFolder {
public:
    WorkFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qxcore-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~WorkFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::filesystem::path previous_;
};

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The file's lines, each ended by CR LF (a line without CR fails the test).
inline std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    const std::string text = readText(path);
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF: " << text.substr(start);
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Whether text is the date and time "mm-dd-yyyy hh:mm:ss" (digits where the pattern has 9).
inline bool isDateTime(const std::string& text)
{
    const std::string pattern = "99-99-9999 99:99:99";
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

// The texts of the entry lines, each checked for its "mm-dd-yyyy hh:mm:ss | " stamp.
inline std::vector<std::string> logTexts(const std::string& path)
{
    std::vector<std::string> texts;
    for (const std::string& line : readLines(path)) {
        if (line.size() < 22 || !isDateTime(line.substr(0, 19)) || line.compare(19, 3, " | ") != 0) {
            ADD_FAILURE() << "entry without its stamp: " << line;
            continue;
        }
        texts.push_back(line.substr(22));
    }
    return texts;
}

} // namespace coretest
