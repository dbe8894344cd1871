// Helpers of the engine core tests: a private working folder and reading the debug log back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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

// The texts of the entry lines, each checked for its "mm-dd-yyyy hh:mm:ss | " stamp.
inline std::vector<std::string> logTexts(const std::string& path)
{
    static const std::regex stamp(R"(^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d \| )");
    std::vector<std::string> texts;
    for (const std::string& line : readLines(path)) {
        std::smatch m;
        if (!std::regex_search(line, m, stamp)) {
            ADD_FAILURE() << "entry without its stamp: " << line;
            continue;
        }
        texts.push_back(line.substr(m.length(0)));
    }
    return texts;
}

} // namespace coretest
