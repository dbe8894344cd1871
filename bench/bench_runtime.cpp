// Number text and Val against formatting with snprintf in the same run.
#include "runtime/NumberText.h"

#include <benchmark/benchmark.h>

#include <cstdio>

static void NumberText(benchmark::State& state)
{
    float v = 0.7f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rt::numberText(v));
        v += 1.25f;
    }
}
BENCHMARK(NumberText);

static void BaselineSnprintf(benchmark::State& state)
{
    float v = 0.7f;
    char buf[32];
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
        benchmark::DoNotOptimize(buf);
        v += 1.25f;
    }
}
BENCHMARK(BaselineSnprintf);
