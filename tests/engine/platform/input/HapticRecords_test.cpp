// Force-feedback records: effect kinds, conversion of effect descriptions, custom-force samples.
#include "engine/platform/input/HapticDevice.h"
#include "engine/platform/input/InputBackend.h"

#include <gtest/gtest.h>

namespace {

using qx::HapticDevice;

// The lookup here uses a lower-case GUID and the later tests use upper-case ones. An unknown GUID
// and an empty string both return null rather than throwing, so callers must check the pointer.
TEST(HapticRecords, KindsAreFoundByGuidInAnyCase)
{
    const qx::EffectKind* sine = HapticDevice::KindByGuid("{13541c23-8e33-11d0-9ad0-00a0c9a06e35}");
    ASSERT_NE(sine, nullptr);
    EXPECT_STREQ(sine->Name, "Sine");
    // Type is the kind's own number and is checked apart from the SDL effect type it maps to.
    EXPECT_EQ(sine->Type, 3);
    EXPECT_EQ(sine->SdlType, SDL_HAPTIC_SINE);
    EXPECT_EQ(HapticDevice::KindByGuid("{00000000-0000-0000-0000-000000000000}"), nullptr);
    EXPECT_EQ(HapticDevice::KindByGuid(""), nullptr);
}

TEST(HapticRecords, AConstantForceInDeviceUnits)
{
    qx::QX_EFFECT info;
    // Times are given in microseconds and SDL takes milliseconds, so 2,500,000 becomes a length of
    // 2500.
    info.Duration = 2500000; // 2.5 s
    // 1000 microseconds truncates to exactly 1 ms of delay.
    info.StartDelay = 1000;
    // Magnitudes on the ±10000 scale are stretched to SDL's signed ±32767, so -10000 gives -32767
    // rather than -32768.
    info.ConstantMagnitude = -10000;
    info.DirectionX = 1;
    info.UseEnvelope = true;
    // Envelope levels map to the unsigned 0..65535 range, unlike the signed range used for
    // magnitudes.
    info.Envelope.AttackLevel = 5000;
    // 100,000 microseconds becomes an attack of 100 ms.
    info.Envelope.AttackTime = 100000;
    const SDL_HapticEffect e = HapticDevice::BuildEffect(*HapticDevice::KindByGuid("{13541C20-8E33-11D0-9AD0-00A0C9A06E35}"), info);
    EXPECT_EQ(e.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(e.constant.length, 2500u);
    EXPECT_EQ(e.constant.delay, 1);
    EXPECT_EQ(e.constant.level, -32767);
    // Setting DirectionX gives a cartesian direction whose x component is copied unchanged.
    EXPECT_EQ(e.constant.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(e.constant.direction.dir[0], 1);
    EXPECT_EQ(e.constant.attack_length, 100);
    EXPECT_EQ(e.constant.attack_level, 32768); // half of 65535, halves to even
}

TEST(HapticRecords, AnEndlessPeriodicEffect)
{
    // Duration is left at its default, which the length check below shows becomes
    // SDL_HAPTIC_INFINITY.
    qx::QX_EFFECT info;
    info.PeriodicMagnitude = 20000; // beyond the range: saturates
    info.PeriodicPeriod = 50000;
    // The phase wraps at 36000, so 45000 gives 45000 - 36000 = 9000.
    info.PeriodicPhase = 45000;
    const SDL_HapticEffect e = HapticDevice::BuildEffect(*HapticDevice::KindByGuid("{13541C24-8E33-11D0-9AD0-00A0C9A06E35}"), info);
    EXPECT_EQ(e.type, SDL_HAPTIC_TRIANGLE);
    EXPECT_EQ(e.periodic.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(e.periodic.magnitude, 32767);
    EXPECT_EQ(e.periodic.period, 50);
    EXPECT_EQ(e.periodic.phase, 9000);
}

TEST(HapticRecords, CustomSamplesAreCheckedAgainstTheirDeclaredSize)
{
    const qx::QX_EFFECT info;
    const std::vector<int32_t> data = {10000, -10000, 0, 5000};
    struct Case {
        int32_t channels, nSamples;
        size_t dataSize;
        bool ok;
    };
    // A case passes only when the declared count is positive, a whole number of frames for the
    // channel count, and no more than the values given. With 2 channels and 2 samples, for
    // example, that is 1 frame. Zero or negative channels, 256 channels and empty data are all
    // refused.
    const Case cases[] = {
        {1, 4, 4, true},   {2, 4, 4, true},    {2, 2, 4, true},
        {1, 5, 4, false},  // more samples declared than given
        {2, 3, 4, false},  // not whole frames
        {0, 4, 4, false},  {-1, 4, 4, false},  {1, 0, 4, false}, {1, -4, 4, false},
        {256, 256, 4, false}, {1, 1, 0, false},
    };
    for (const Case& c : cases) {
        // Only the first dataSize values are passed, so one vector can stand for shorter inputs.
        const std::vector<int32_t> given(data.begin(), data.begin() + static_cast<long>(c.dataSize));
        std::vector<uint16_t> storage;
        SDL_HapticEffect e{};
        // The sample period of 20000 microseconds shows up as 20 ms in e.custom.period.
        const int32_t hr = HapticDevice::BuildCustomEffect(info, c.channels, 20000, c.nSamples, given, storage, e);
        EXPECT_EQ(hr == qx::QX_INPUT_OK, c.ok) << c.channels << " " << c.nSamples << " " << c.dataSize;
        if (!c.ok) {
            // A refusal must be exactly INVALIDPARAM, not just any code other than OK.
            EXPECT_EQ(hr, qx::QX_INPUT_INVALIDPARAM);
            continue;
        }
        EXPECT_EQ(e.custom.channels, c.channels);
        // SDL's samples field counts frames, so 4 values over 2 channels gives 2.
        EXPECT_EQ(e.custom.samples, c.nSamples / c.channels);
        EXPECT_EQ(e.custom.period, 20);
        // The effect points into the caller's storage vector, so storage must outlive e.
        EXPECT_EQ(e.custom.data, storage.data());
        // Samples are stored as uint16 and read back as int16 two's complement: 10000 becomes
        // 32767 and -10000 becomes -32767.
        EXPECT_EQ(static_cast<int16_t>(storage[0]), 32767);
        EXPECT_EQ(static_cast<int16_t>(storage[1]), -32767);
    }
}

TEST(HapticRecords, ResultCodesHaveTexts)
{
    EXPECT_EQ(qx::inputResultText(qx::QX_INPUT_NOTACQUIRED),
              "The operation cannot be performed unless the device is acquired.");
    // A code with no known text still yields a non-empty message.
    EXPECT_FALSE(qx::inputResultText(12345).empty());
}

} // namespace
