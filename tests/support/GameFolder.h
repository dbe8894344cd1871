// A game folder as a client ships it: chosen members of the OpenArena packages, each extracted once into the
// build tree (ZipMember.h) and placed in one folder as a symbolic link to it (as package managers install a
// game), and the images a Quake 3 level names.
#pragma once

#include "tests/support/LowerCase.h"

#include "tests/support/ZipMember.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qxtest {

class GameFolder {
public:
    // `root` is made when missing; `paks` are searched in order for every member.
    GameFolder(std::string root, const std::vector<std::string>& paks) : root_(std::move(root))
    {
        std::filesystem::create_directories(root_);
        for (const std::string& p : paks) {
            Pak pak{p, {}};
            int error = 0;
            zip_t* archive = zip_open(p.c_str(), ZIP_RDONLY, &error);
            if (archive == nullptr) {
                ADD_FAILURE() << "cannot open " << p;
                continue;
            }
            for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
                const std::string name = zip_get_name(archive, zip_uint64_t(i), 0);
                if (!name.empty() && name.back() != '/') pak.members.emplace(lowerCase(name), name);
            }
            zip_close(archive);
            paks_.push_back(std::move(pak));
        }
    }

    const std::string& root() const { return root_; }

    // Places the member (case ignored) of the first package that holds it; false when none does.
    bool add(const std::string& member)
    {
        for (const Pak& pak : paks_) {
            const auto it = pak.members.find(lowerCase(member));
            if (it == pak.members.end()) continue;
            link(pak.path, it->second);
            return true;
        }
        return false;
    }

    // Every member of every package whose name starts with the prefix (case ignored).
    void addPrefix(const std::string& prefix)
    {
        const std::string p = lowerCase(prefix);
        for (const Pak& pak : paks_)
            for (const auto& [lower, name] : pak.members)
                if (lower.rfind(p, 0) == 0) link(pak.path, name);
    }

    // An image by a name with or without its extension: the name itself, else with ".tga", else with ".jpg"
    // (the level reader's and the shader reader's order). False when no package has any of them.
    bool addImage(const std::string& name)
    {
        if (add(name)) return true;
        const std::string stem = stemOf(name);
        return add(stem + ".tga") || add(stem + ".jpg");
    }

    // The image words (after map, anim and animMap) of the bodies of the named shaders in the package
    // scripts (scripts/*.shader) of every package.
    std::set<std::string> scriptImages(const std::set<std::string>& shaders) const
    {
        std::set<std::string> out;
        for (const Pak& pak : paks_)
            for (const auto& [lower, name] : pak.members) {
                if (lower.rfind("scripts/", 0) != 0 || lower.size() < 7 || lower.substr(lower.size() - 7) != ".shader")
                    continue;
                std::ifstream in(zipMember(pak.path, name), std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                collectImages(text.str(), shaders, out);
            }
        return out;
    }

private:
    struct Pak {
        std::string path;
        std::map<std::string, std::string> members; // lower-case name -> name
    };

    static std::string stemOf(const std::string& name)
    {
        const size_t dot = name.find_last_of('.'), slash = name.find_last_of('/');
        return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? name.substr(0, dot) : name;
    }

    static void collectImages(const std::string& text, const std::set<std::string>& shaders, std::set<std::string>& out)
    {
        std::istringstream in(text);
        int depth = 0;
        bool wanted = false;
        for (std::string line; std::getline(in, line);) {
            const size_t comment = line.find("//");
            if (comment != std::string::npos) line.erase(comment);
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string s; words >> s;) w.push_back(s);
            if (w.empty()) continue;
            if (depth == 0 && w[0] != "{" && w[0] != "}") wanted = shaders.count(w[0]) != 0;
            const std::string key = lowerCase(w[0]);
            if (wanted && depth == 2 && (key == "map" || key == "anim" || key == "animmap"))
                for (size_t k = key == "map" ? 1 : 2; k < w.size(); ++k)
                    if (w[k][0] != '$') out.insert(w[k]);
            for (const std::string& s : w) depth += s == "{" ? 1 : s == "}" ? -1 : 0;
        }
    }

    void link(const std::string& pak, const std::string& member)
    {
        const std::filesystem::path target = std::filesystem::path(root_) / member;
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return;
        const std::string source = zipMember(pak, member);
        if (source.empty()) return;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::create_symlink(std::filesystem::absolute(source), target, ec);
        if (ec) ADD_FAILURE() << "cannot place " << target.string() << ": " << ec.message();
    }

    std::string root_;
    std::vector<Pak> paks_;
};

} // namespace qxtest
