// A process that ends while the engine writes its debug log's banner leaves nothing beside the log: the client
// (tests/engine/core/clients) ends from a second thread at moments spread over the banner's writes and over the
// engine's starts.
#include "tests/engine/core/CoreTestSupport.h"
#include "tests/engine/device/ExitTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace exittest;

// What lies in the folder besides the log.
std::vector<std::string> besideTheLog(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "debug8.txt") out.push_back(entry.path().filename().string());
    return out;
}

// Runs the log client once per moment, each in a folder of its own below `work`.
void expectNothingBesideTheLog(const std::string& work, const std::string& how, const std::vector<long>& moments,
                               bool statusKnown)
{
    std::vector<Run> runs;
    for (const long moment : moments) runs.push_back({{how, std::to_string(moment)}, "0", {}, "qx_log_exit_client"});
    const std::vector<Ending> endings = runClients(work, runs);
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string which = how + " at " + std::to_string(moments[i]) + " us";
        EXPECT_FALSE(endings[i].hung) << which << ": " << describe(endings[i]);
        if (statusKnown) {
            EXPECT_TRUE(endedCleanly(endings[i], 8)) << which << ": " << describe(endings[i]);
        }
        EXPECT_EQ(besideTheLog(work + "/run" + std::to_string(i)), std::vector<std::string>{}) << which;
    }
}

TEST(LogExit, AProcessEndedWhileTheBannerIsWrittenLeavesNothingBesideTheLog)
{
    const coretest::WorkFolder work;
    // Moments from before the first banner to well into the banners written one after another: nearly every
    // one ends the process inside a banner's write.
    std::vector<long> moments;
    for (long moment = 1; moment <= 60001; moment += 5000) moments.push_back(moment);
    expectNothingBesideTheLog(work.path(), "banner", moments, true);
}

TEST(LogExit, AnExitDuringTheEnginesStartsLeavesNothingBesideTheLog)
{
    const coretest::WorkFolder work;
    // Processor time over the first start and the ones after it, each beginning with the banner. How the
    // process ends is the exit tests' concern (tests/engine/device); here only what it leaves.
    std::vector<long> moments;
    for (long moment = 1; moment <= 120001; moment += 2500) moments.push_back(moment);
    expectNothingBesideTheLog(work.path(), "initialize", moments, false);
}

} // namespace
