// Speed of the matrix products and the frustum sphere test, each as a ratio to a plain scalar
// loop measured in the same run; debug log lines from a folder that refuses the log, as a ratio to the same
// lines landing in a writable folder of the same size.
#include "engine/core/EngineState.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"
#include "tests/support/FilesAsNobody.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace qx;

namespace {

constexpr size_t kCount = 4096;

std::vector<QX_MATRIX> randomMatrices()
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
    std::vector<QX_MATRIX> out(kCount);
    for (QX_MATRIX& m : out)
        for (auto& row : m.m)
            for (float& v : row) v = dist(gen);
    return out;
}

std::vector<QX_VECTOR3> randomCentres()
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> dist(-2000.0f, 2000.0f);
    std::vector<QX_VECTOR3> out(kCount);
    for (QX_VECTOR3& c : out) c = {dist(gen), dist(gen), dist(gen)};
    return out;
}

// The baseline: the textbook triple loop.
void plainMultiply(float (&out)[4][4], const float (&a)[4][4], const float (&b)[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
            out[i][j] = sum;
        }
}

template <typename Multiply>
void runMultiply(benchmark::State& state, Multiply multiply)
{
    const std::vector<QX_MATRIX> a = randomMatrices();
    QX_MATRIX acc;
    for (auto _ : state) {
        for (const QX_MATRIX& m : a) multiply(acc, acc, m);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

void BM_MultiplyBaseline(benchmark::State& state)
{
    runMultiply(state, [](QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b) {
        QX_MATRIX r;
        plainMultiply(r.m, a.m, b.m);
        out = r;
    });
}

void BM_Math3DMatrixMultiply(benchmark::State& state)
{
    runMultiply(state, [](QX_MATRIX& out, const QX_MATRIX& a, const QX_MATRIX& b) { out = Math3D::MatrixMultiply(a, b); });
}

void BM_QXMathMultiplyMatrix(benchmark::State& state) { runMultiply(state, QXMath::MultiplyMatrix); }

void BM_QXMathMultiplyMatrixSSE(benchmark::State& state) { runMultiply(state, QXMath::MultiplyMatrixSSE); }

void setUpFrustum()
{
    CoreState& core = engineState().core;
    core.ViewMatrix = Math3D::MatrixLookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    core.ProjectionMatrix = Math3D::MatrixPerspectiveFovLH(1.0f, 4.0f / 3.0f, 1, 1000);
    QuillmarenGlobal::UpdateFrustumPlanes();
}

// The baseline: the centre placed by the world matrix and the six plane tests, written out inline.
void BM_FrustumBaseline(benchmark::State& state)
{
    setUpFrustum();
    const auto planes = engineState().core.FrustumPlanes;
    const std::vector<QX_VECTOR3> centres = randomCentres();
    const QX_MATRIX world = Math3D::MatrixTranslation(1, 2, 3);
    const auto& w = world.m;
    for (auto _ : state) {
        int visible = 0;
        for (const QX_VECTOR3& v : centres) {
            const float iw = 1.0f / (v.x * w[0][3] + v.y * w[1][3] + v.z * w[2][3] + w[3][3]);
            const QX_VECTOR3 c{(v.x * w[0][0] + v.y * w[1][0] + v.z * w[2][0] + w[3][0]) * iw,
                               (v.x * w[0][1] + v.y * w[1][1] + v.z * w[2][1] + w[3][1]) * iw,
                               (v.x * w[0][2] + v.y * w[1][2] + v.z * w[2][2] + w[3][2]) * iw};
            bool in = true;
            for (const QX_PLANE& p : planes) {
                if (p.a * c.x + p.b * c.y + p.c * c.z + p.d < -(5.0f + 30.0f)) {
                    in = false;
                    break;
                }
            }
            visible += in ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

void BM_SphereInFrustumMatrix(benchmark::State& state)
{
    setUpFrustum();
    const std::vector<QX_VECTOR3> centres = randomCentres();
    const QX_MATRIX world = Math3D::MatrixTranslation(1, 2, 3);
    for (auto _ : state) {
        int visible = 0;
        for (const QX_VECTOR3& c : centres) visible += QuillmarenGlobal::SphereInFrustumMatrix(c, 5.0f, world);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

void BM_SphereInFrustum(benchmark::State& state)
{
    setUpFrustum();
    const std::vector<QX_VECTOR3> centres = randomCentres();
    for (auto _ : state) {
        int visible = 0;
        for (const QX_VECTOR3& c : centres) visible += QuillmarenGlobal::SphereInFrustum(c, 5.0f);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kCount));
}

constexpr int kLogLines = 2000;
constexpr int kFolderEntries = 20000;

// A folder of kFolderEntries empty files under the temporary folder, current while the object lives, its log
// "c:\debug8.txt" (not there yet): writable by anyone, or read-only, so the log cannot be made in it.
class LogFolder {
public:
    explicit LogFolder(bool writable) : previous_(std::filesystem::current_path())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qxlog-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        const int fd = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < kFolderEntries; ++i) {
            const std::string name = "entry" + std::to_string(i) + ".tga";
            ::close(::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        }
        ::close(fd);
        ::chmod(path_.c_str(), writable ? 0777 : 0555);
        std::filesystem::current_path(path_);
        engineState().core.DebugFileName = "c:\\debug8.txt";
    }
    ~LogFolder()
    {
        engineState().core.DebugFileName.clear();
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        ::chmod(path_.c_str(), 0755);
        std::filesystem::remove_all(path_, ec);
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // The log's entry lines (none when it was never made).
    long logLines() const
    {
        std::ifstream in(path_ + "/debug8.txt", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        long n = 0;
        for (size_t at = text.find(" | TEXTURE FACTORY : "); at != std::string::npos;
             at = text.find(" | TEXTURE FACTORY : ", at + 1))
            ++n;
        return n;
    }

private:
    std::filesystem::path previous_;
    std::string path_;
};

// kLogLines lines, each naming a missing texture, as a model's load logs them. Under root the lines are
// written as nobody, so the read-only folder refuses the log as it does for a user.
void runLogLines(benchmark::State& state, bool writable)
{
    const LogFolder folder(writable);
    long written = 0;
    {
        const qxtest::FilesAsNobody nobody;
        for (auto _ : state) {
            for (int i = 0; i < kLogLines; ++i)
                QuillmarenGlobal::WriteLog("TEXTURE FACTORY : texture_" + std::to_string(i) + ".tga not found");
            written += kLogLines;
        }
    }
    // The work happened: every line landed in the writable folder's log, the read-only folder took none.
    const long landed = folder.logLines();
    if (landed != (writable ? written : 0))
        state.SkipWithError(("log lines landed: " + std::to_string(landed) + " of " + std::to_string(written)).c_str());
    state.SetItemsProcessed(written);
}

// The baseline: the same lines into a log in a writable folder of as many entries.
void BM_LogLinesWritableFolder(benchmark::State& state) { runLogLines(state, true); }

void BM_LogLinesReadOnlyFolder(benchmark::State& state) { runLogLines(state, false); }

// Prints every run's time per item as a ratio to its group's baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) perItem_[run.benchmark_name()] = run.GetAdjustedRealTime() / kCount;
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const std::map<std::string, std::string> baseline = {
            {"BM_Math3DMatrixMultiply", "BM_MultiplyBaseline"},
            {"BM_QXMathMultiplyMatrix", "BM_MultiplyBaseline"},
            {"BM_QXMathMultiplyMatrixSSE", "BM_MultiplyBaseline"},
            {"BM_SphereInFrustumMatrix", "BM_FrustumBaseline"},
            {"BM_SphereInFrustum", "BM_FrustumBaseline"},
            {"BM_LogLinesReadOnlyFolder", "BM_LogLinesWritableFolder"},
        };
        std::printf("\ntime per item as a ratio to the baseline of the same run (below 1 is faster):\n");
        for (const auto& [name, base] : baseline) {
            if (perItem_.count(name) == 0 || perItem_.count(base) == 0 || perItem_[base] <= 0) continue;
            std::printf("  %-28s %.2f x %s\n", name.c_str(), perItem_[name] / perItem_[base], base.c_str());
        }
    }

private:
    std::map<std::string, double> perItem_;
};

} // namespace

BENCHMARK(BM_MultiplyBaseline);
BENCHMARK(BM_Math3DMatrixMultiply);
BENCHMARK(BM_QXMathMultiplyMatrix);
BENCHMARK(BM_QXMathMultiplyMatrixSSE);
BENCHMARK(BM_FrustumBaseline);
BENCHMARK(BM_SphereInFrustumMatrix);
BENCHMARK(BM_SphereInFrustum);
BENCHMARK(BM_LogLinesWritableFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogLinesReadOnlyFolder)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
