// Tests of the debug log: banner, entry lines, and the log never failing its caller.
#include "CoreTestSupport.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"

#include <filesystem>

using namespace qx;
namespace QG = qx::QuillmarenGlobal;

namespace {

class DebugLog : public ::testing::Test {
protected:
    void TearDown() override { engineState().core.DebugFileName = ""; }
    coretest::WorkFolder work;
};

} // namespace

TEST_F(DebugLog, HeaderRecreatesTheFileWithItsBanner)
{
    const std::string log = work.file("debug.txt");
    coretest::writeText(log, "old contents\r\n");
    engineState().core.DebugFileName = log;
    QG::WriteLog("not written", true);
    const std::vector<std::string> lines = coretest::readLines(log);
    ASSERT_EQ(lines.size(), 13u);
    const std::string hashes(51, '#');
    for (int i : {0, 3, 4, 6, 7, 9}) EXPECT_EQ(lines[static_cast<size_t>(i)], hashes) << i;
    EXPECT_EQ(lines[1], "#           Quillmaren3D Log file                 #");
    for (int i : {2, 5}) {
        EXPECT_EQ(lines[static_cast<size_t>(i)].size(), 51u);
        EXPECT_EQ(lines[static_cast<size_t>(i)].front(), '#');
        EXPECT_EQ(lines[static_cast<size_t>(i)].back(), '#');
    }
    EXPECT_EQ(lines[5].rfind("# Please report bug : ", 0), 0u);
    EXPECT_EQ(lines[8].rfind("            Engine Version : ", 0), 0u);
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11].rfind("    Engine started at ", 0), 0u);
    EXPECT_TRUE(coretest::isDateTime(lines[11].substr(22)));
    EXPECT_EQ(lines[12], "");
    QG::WriteLog("DEVICE INIT : Set RenderStates");
    EXPECT_EQ(coretest::readLines(log).size(), 14u);
    // A second start-up truncates the log again.
    QG::WriteLog("", true);
    EXPECT_EQ(coretest::readLines(log).size(), 13u);
}

TEST_F(DebugLog, EntryLinesAppendWithTheirStamp)
{
    const std::string log = work.file("entries.txt");
    engineState().core.DebugFileName = log;
    QG::WriteLog("PAK MANAGER : Pak Closed.");
    QG::WriteLog("");
    QG::WriteLog("UTF-8 \xC3\xA9 passes");
    EXPECT_EQ(coretest::logTexts(log), (std::vector<std::string>{"PAK MANAGER : Pak Closed.", "", "UTF-8 \xC3\xA9 passes"}));
    EXPECT_EQ(coretest::readLines(log)[1].substr(19), " | ");
}

TEST_F(DebugLog, WindowsStylePathsAreMapped)
{
    std::filesystem::create_directory(work.file("Logs"));
    engineState().core.DebugFileName = "c:\\logs\\Run.txt";
    QG::WriteLog("MAPPED : yes");
    EXPECT_EQ(coretest::logTexts(work.file("Logs/Run.txt")), std::vector<std::string>{"MAPPED : yes"});
}

TEST_F(DebugLog, UnwritableLogsLoseTheLineAndNeverThrow)
{
    for (const std::string& name : {work.file("missing/folder/log.txt"), std::string(""), work.path()}) {
        engineState().core.DebugFileName = name;
        EXPECT_NO_THROW(QG::WriteLog("lost"));
        EXPECT_NO_THROW(QG::WriteLog("lost", true));
    }
    EXPECT_FALSE(std::filesystem::exists(work.file("missing")));
}
