// Shared fixture of the actor tests: fresh engine tables and actor list, model files written here.
#pragma once

#include "MdlBuilder.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/support/SampleData.h"

#include "engine/actors/Actor8.h"
#include "engine/core/AreaLinks.h"
#include "engine/core/EngineClock.h"

#include <fstream>
#include <sstream>

namespace actortest {

using namespace qx;

class ActorTest : public scenetest::SceneTest {
protected:
    // The base SetUp runs first, then the actor tables are reset and the debug log is pointed into
    // the test folder, where log() reads it.
    void SetUp() override
    {
        SceneTest::SetUp();
        engineState().actors = ActorState{};
        engineState().core.DebugFileName = folder() + "/debug8.txt";
        linkAreas();
        // setTickSource hands back the source it replaces, which is kept so TearDown can put it
        // back; until then the clock reads tick_.
        previousClock_ = EngineClock::setTickSource([this] { return tick_; });
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, ending with the base TearDown.
        EngineClock::setTickSource(previousClock_);
        engineState().actors = ActorState{};
        engineState().core.DebugFileName.clear();
        SceneTest::TearDown();
    }

    // Writes the bytes to a binary file in the test folder and returns its path for Load.
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder() + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path;
    }

    std::string log() const
    {
        std::ifstream in(folder() + "/debug8.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static std::string manFolder() { return "assimp/models/MDL/MDL (HL1)/"; }

    // The tick the engine clock reads while the test runs; changing it changes what the clock
    // returns.
    uint32_t tick_ = 1000;

private:
    std::function<uint32_t()> previousClock_;
};

} // namespace actortest
