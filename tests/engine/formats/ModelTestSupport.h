// Helpers of the model reader tests: a recording device, fresh material and texture tables, image files.
#pragma once

#include "QxoTestSupport.h"

#include "engine/platform/gfx/BmpImage.h"
#include "engine/platform/gfx/RecordingDevice.h"
#include "engine/scene/MaterialFactory8.h"
#include "engine/scene/SceneState.h"
#include "engine/scene/TextureFactory8.h"

#include <string>

namespace qxotest {

class ModelTest : public QxoTest {
protected:
    void SetUp() override
    {
        QxoTest::SetUp();
        resetTables();
        qx::engineState().device.Device3D = std::make_shared<qx::gfx::RecordingDevice>();
    }

    void TearDown() override
    {
        resetTables();
        qx::engineState().core.DebugMode = 0;
        qx::engineState().core.ReportError = nullptr;
        QxoTest::TearDown();
    }

    static void resetTables()
    {
        qx::releaseTextureTable();
        qx::releaseMaterialTable();
        qx::resetMaterialTable();
        qx::engineState().core.CurrentTextureFactory.reset();
    }

    static const qx::gfx::Material& material(int16_t slot)
    {
        return qx::engineState().scene.MaterialTable.at(size_t(slot)).Material;
    }

    static int16_t materialCount() { return qx::engineState().scene.MaterialCount; }

    // A 4 x 4 24-bit BMP of one colour in the test's folder; its path.
    std::string writeBmp(const std::string& name) const
    {
        qx::gfx::SurfaceData s;
        s.width = 4;
        s.height = 4;
        s.format = qx::gfx::FMT_X8R8G8B8;
        s.pitch = 16;
        s.bytes.assign(64, 0x80);
        const std::string path = file(name);
        qx::gfx::BmpImage::write(path, s);
        return path;
    }

    // Whether a line of the debug log, without its time stamp, is text.
    bool logged(const std::string& text) const { return logLines(text) > 0; }

    // How many lines of the debug log, without their time stamps, are text.
    int logLines(const std::string& text) const
    {
        std::ifstream in(folder_ + "/debug.txt", std::ios::binary);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t bar = line.find(" | ");
            n += (bar == std::string::npos ? line : line.substr(bar + 3)) == text;
        }
        return n;
    }
};

} // namespace qxotest
