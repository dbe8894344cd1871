// Speed of the matrix products and the frustum sphere test, each as a ratio to a plain scalar
// loop measured in the same run.
#include "engine/core/EngineState.h"
#include "engine/core/Math3D.h"
#include "engine/core/QXMath.h"
#include "engine/core/QuillmarenGlobal.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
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

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
