// Helpers of the driver dialog tests: a private configuration folder and a stand-in adapter list.
#pragma once

#include "CoreTestSupport.h"

#include "engine/core/AdapterModes.h"
#include "engine/core/Error.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace coretest {

// Sets an environment variable while it lives; the old value (or its absence) comes back after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }
    ~ScopedEnv()
    {
        if (previous_)
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Points XDG_CONFIG_HOME at a folder of its own while it lives, so the settings store never touches
// the user's configuration.
class ConfigHome {
public:
    explicit ConfigHome(const std::string& folder)
        : env_("XDG_CONFIG_HOME", folder.c_str()), settings_(folder + "/Quillmaren8/settings.ini")
    {
    }

    const std::string& settings() const { return settings_; }

private:
    ScopedEnv env_;
    std::string settings_;
};

// Three adapters. Adapter 0 hides modes that are too narrow or too low between its listed ones;
// adapter 2 has a mode that cannot be read.
class ThreeAdapters final : public qx::AdapterModes {
public:
    struct Mode {
        qx::gfx::DisplayMode mode;
        bool readable = true;
    };

    ThreeAdapters()
    {
        using namespace qx::gfx;
        names = {std::string("Primary Display\0stale bytes", 27), "Second Card", "Third Card"};
        modes = {
            {{{320, 200, 60, FMT_R5G6B5}}, {{640, 480, 60, FMT_X8R8G8B8}}, {{512, 384, 60, FMT_A8R8G8B8}},
             {{800, 600, 60, FMT_R5G6B5}}, {{1024, 768, 60, FMT_X8R8G8B8}}, {{640, 350, 60, FMT_R5G6B5}}},
            {{{1280, 1024, 60, FMT_A8R8G8B8}}, {{1600, 1200, 60, FMT_R8G8B8}}, {{640, 400, 60, FMT_X1R5G5B5}}},
            {{{800, 600, 60, FMT_X8R8G8B8}}, {{1152, 864, 60, FMT_X8R8G8B8}, false}, {{1024, 768, 60, FMT_R5G6B5}}},
        };
    }

    int32_t GetAdapterCount() override { return static_cast<int32_t>(names.size()); }
    std::string GetAdapterDescription(int32_t adapter) override { return names.at(static_cast<size_t>(adapter)); }
    int32_t GetAdapterModeCount(int32_t adapter) override
    {
        return static_cast<int32_t>(modes.at(static_cast<size_t>(adapter)).size());
    }
    qx::gfx::DisplayMode EnumAdapterModes(int32_t adapter, int32_t mode) override
    {
        const Mode& m = modes.at(static_cast<size_t>(adapter)).at(static_cast<size_t>(mode));
        if (!m.readable) throw qx::Error(qx::QX_ERR_DEVICE, "EnumAdapterModes", "the mode cannot be read");
        return m.mode;
    }

    std::vector<std::string> names;
    std::vector<std::vector<Mode>> modes;
};

} // namespace coretest
