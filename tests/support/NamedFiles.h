// Names a file gives for the files it loads in turn: the spellings of one path, the textures made of them,
// and a FIFO that tells whether the engine opened it.
#pragma once

#include "engine/core/EngineState.h"
#include "engine/mesh/Mesh8.h"
#include "engine/mesh/MeshRecord.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "tests/support/FifoWatch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace qxtest {

// One relative path "folder/name" as files made on Windows and by hand write it: doubled and backslashed
// separators, a "./" in front, other letter cases and a drive prefix (the current folder).
inline std::vector<std::string> spellingsOf(const std::string& folder, const std::string& name)
{
    std::string upper = folder + "/" + name, mixed = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!mixed.empty()) mixed[0] = char(std::toupper(static_cast<unsigned char>(mixed[0])));
    return {folder + "/" + name, folder + "//" + name, "./" + folder + "/" + name, upper,
            folder + "\\" + name, "c:\\" + folder + "\\" + mixed};
}

// The device textures made so far on the recording device the test installed.
inline size_t deviceTexturesMade()
{
    auto* device = dynamic_cast<qx::gfx::RecordingDevice*>(qx::engineState().device.Device3D.get());
    if (device == nullptr) {
        ADD_FAILURE() << "no recording device";
        return 0;
    }
    return device->callsStartingWith("CreateTexture(").size();
}

// The size of the texture a mesh's material `material` (from 0) got; 0 x 0 for none.
inline std::pair<int32_t, int32_t> groupTexture(const qx::Mesh8& m, int material)
{
    const int16_t slot = m.record().Geometry.Groups.at(size_t(material) + 1).TextureSlot;
    if (slot <= 0) return {0, 0};
    const qx::TextureRecord& r = qx::engineState().scene.TextureTable.at(size_t(slot));
    return {r.Width, r.Height};
}

// The texture table's slots in use.
inline int texturesInUse()
{
    int n = 0;
    for (const qx::TextureRecord& r : qx::engineState().scene.TextureTable) n += r.InUse != 0;
    return n;
}

// Waits (at most five seconds) until each file's change time lies more than a second in the past: a key taken
// within a second of a file's change is unsure, and a texture made from it is not shared with a later load.
inline void settle(const std::vector<std::string>& paths)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (const std::string& path : paths) {
        struct stat st{};
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        for (;;) {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            const int64_t changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
            if (int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - changed > 1000000000) break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << path << " stays newer than a second";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

} // namespace qxtest
