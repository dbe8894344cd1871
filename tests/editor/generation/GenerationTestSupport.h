// Shared helpers of the generation tests: a recording progress, a scripted random source, a fresh model.
#pragma once

#include "editor/terrain/GenerationProgress.h"
#include "editor/terrain/ModVariables.h"
#include "editor/terrain/NewMapPipeline.h"
#include "editor/terrain/TerrainGrid.h"
#include "runtime/RandomSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Records every status text and the last value and maximum.
class RecordingProgress : public GenerationProgress {
public:
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void setValue(float v) override { value = v; }
    void setMax(float m) override { max = m; }

    std::vector<std::string> statuses;
    float value = -1;
    float max = -1;
};

// Records the engine steps of a run in order; the reset keeps its default (a map marked as existing).
class RecordingEngine : public GenerationEngineSteps {
public:
    void ResetMap() override
    {
        calls.push_back("ResetMap");
        GenerationEngineSteps::ResetMap();
    }
    void CreateEngineObjects() override { calls.push_back("CreateEngineObjects"); }
    void LoadGroundTexture(const std::string& path) override { calls.push_back("LoadGroundTexture " + path); }
    void SetupScene() override { calls.push_back("SetupScene"); }
    void AllocateBlockMeshes(int32_t n) override { calls.push_back("AllocateBlockMeshes " + std::to_string(n)); }
    void AllocateUndo(int32_t n) override { calls.push_back("AllocateUndo " + std::to_string(n)); }
    void BuildBlockMeshes(GenerationProgress&) override
    {
        calls.push_back("BuildBlockMeshes");
        if (failMeshes) throw std::runtime_error("mesh failed");
    }
    void AddToDebug(const std::string& text) override { calls.push_back("AddToDebug " + text); }
    void SetCaption(const std::string& caption) override { calls.push_back("SetCaption " + caption); }

    std::vector<std::string> calls;
    bool failMeshes = false;
};

// Each test starts from default settings, an empty model and the clock source.
class GenerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ModVariables::ResetModel();
        ModVariables::ResetNewMapDefaults();
        rt::setRandomSource(nullptr);
    }
    void TearDown() override { rt::setRandomSource(nullptr); }

    std::shared_ptr<rt::ScriptedRandomSource> script(std::vector<float> draws)
    {
        auto source = std::make_shared<rt::ScriptedRandomSource>(std::move(draws));
        rt::setRandomSource(source);
        return source;
    }

    // A built grid of nx by nz points with X and Y set to match.
    static void grid(int nx, int nz, int size = 256)
    {
        ModVariables::X = static_cast<int16_t>(nx);
        ModVariables::Y = static_cast<int16_t>(nz);
        ModVariables::Size = static_cast<int16_t>(size);
        TerrainGrid::Build(nx, nz, size);
    }

    static std::vector<float> heights()
    {
        std::vector<float> out;
        for (const auto& p : ModVariables::Points) out.push_back(p.Y);
        return out;
    }

    static void setHeights(const std::vector<float>& ys)
    {
        for (size_t i = 0; i < ys.size(); ++i) ModVariables::Points[static_cast<int64_t>(i + 1)].Y = ys[i];
    }
};
