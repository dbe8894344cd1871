// Fuzzes the particle state block: load, save, load again, then one update and one draw of what was taken.
#include "engine/core/EngineState.h"
#include "engine/core/Error.h"
#include "engine/overlay/ParticleSystem8.h"
#include "engine/platform/gfx/RecordingDevice.h"

#include "runtime/BinaryRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto device = [] {
        auto d = std::make_shared<qx::gfx::RecordingDevice>();
        qx::engineState().device.Device3D = d;
        qx::engineState().device.PointSize = 64;
        return d;
    }();
    qx::ParticleSystem8 ps;
    rt::BinaryReader in(std::span<const uint8_t>(data, size));
    ps.LoadFromQXO(in);
    if (in.position() > size) __builtin_trap();
    const auto& s = ps.State();
    if (!s.Particles.empty() && s.Particles.size() != static_cast<size_t>(s.ParticleCount) + 1) __builtin_trap();

    // What was taken saves to a block that loads back to the same bytes.
    rt::BinaryWriter first;
    ps.SaveToQXO(first);
    qx::ParticleSystem8 again;
    rt::BinaryReader reread(first.bytes());
    again.LoadFromQXO(reread);
    rt::BinaryWriter second;
    again.SaveToQXO(second);
    if (first.bytes() != second.bytes()) __builtin_trap();

    // Only small pools are run: the generator's search is linear in the pool.
    if (s.ParticleCount > 1024) return 0;
    qx::engineState().core.TimeElapsed = size > 0 ? 1 + data[size - 1] * 3 : 16;
    const int32_t mode = size > 1 ? data[size - 2] : 2;
    try {
        ps.UpdateParticles(mode);
        ps.RenderParticles();
    } catch (const qx::Error&) {
        // A colour that does not pack ends the draw with an error, as a failing device call does.
    }
    device->clearCalls();
    return 0;
}
