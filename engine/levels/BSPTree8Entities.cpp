// BSPTree8 entities: blocks of the entity text, key values, the player start and lights from light entities.
#include "engine/levels/BSPTree8.h"

#include "engine/core/Error.h"
#include "engine/core/QuillmarenMath.h"
#include "engine/scene/LightEngine8.h"
#include "engine/scene/SceneState.h"
#include "engine/levels/LevelText.h"
#include "runtime/LoadBudget.h"
#include "runtime/NumberText.h"

namespace qx {

// Searches Text, or the level's entity text when Text is empty, for the first block that matches
// the key and value pattern. It returns that block together with the text after the point where
// the search stopped, so passing that remainder back in finds the next match. With no match it
// returns an empty result.
EntitySearchResult BSPTree8::FindNextEntityBlock(const std::string& Key, const std::string& Value,
                                                 const std::string& Text) const
{
    const std::string& s = Text.empty() ? Level.EntityText : Text;
    std::string block;
    size_t at = 0;
    if (levels::nextEntityBlockWith(s, levels::entityPattern(Key, Value), at, block)) return {block, s.substr(at)};
    return {};
}

std::string BSPTree8::GetEntityValue(const std::string& Block, const std::string& Key)
{
    // A key the block does not hold has an empty value.
    const size_t p = Block.find("\"" + Key + "\"");
    if (p == std::string::npos) return {};
    // Skips the key's two quotes and the one character after them. For the block "origin" "16 -32
    // 8" with Key origin: p is 0, from is 9, a is 9, b is 18, and the value is 16 -32 8.
    const size_t from = p + Key.size() + 3;
    if (from > Block.size()) return {};
    const size_t a = Block.find('"', from);
    if (a == std::string::npos) return {};
    const size_t b = Block.find('"', a + 1);
    if (b == std::string::npos)
        throw Error(QX_ERR_INVALID_CALL, "BSPTree8.GetEntityValue", "value of " + Key + " has no closing quote");
    return Block.substr(a + 1, b - a - 1);
}

QX_VECTOR3 BSPTree8::ParseVector(const std::string& Text)
{
    // Splits at the first two spaces and gives everything after the second space to z. For 16 -32
    // 8 that is (16, -32, 8). Fewer than two spaces throws, and an empty value also throws.
    const size_t first = Text.find(' ');
    const size_t second = first == std::string::npos ? std::string::npos : Text.find(' ', first + 1);
    if (second == std::string::npos)
        throw Error(QX_ERR_INVALID_CALL, "BSPTree8.ParseVector", "\"" + Text + "\" is not three numbers");
    return {float(rt::val(Text.substr(0, first))), float(rt::val(Text.substr(first + 1, second - first - 1))),
            float(rt::val(Text.substr(second + 1)))};
}

QX_VECTOR3 BSPTree8::GetStartPlayerPosition()
{
    try {
        const std::string& s = Level.EntityText;
        std::string block;
        for (size_t at = 0;;) {
            // These are the characters left before this block was read. A block that starts with
            // fewer than 10 characters left is dropped, and the result is the zero vector.
            const size_t before = s.size() - at;
            if (!levels::nextEntityBlock(s, at, block)) return {};
            if (before < 10) return {};
            // Matches either class name anywhere in the block's text, so the first block that
            // mentions one of them is used.
            if (block.find("info_player_start") != std::string::npos ||
                block.find("info_player_deathmatch") != std::string::npos)
                break;
        }
        QX_VECTOR3 origin = ParseVector(GetEntityValue(block, "origin"));
        // Flips x before the world matrix, the same way the lights' positions are flipped, so the
        // start point and the lights share one space.
        origin.x = -origin.x;
        return QuillmarenMath::TransformPoint(LevelWorldMatrix, origin);
    } catch (const std::exception&) {
        return {};
    }
}

void BSPTree8::CreateEntityLights()
{
    const std::string& text = Level.EntityText;
    std::string block;
    // Every light is charged to the load before the first one is made.
    for (const char* cls : {"light", "light_spot"})
        for (size_t at = 0; levels::nextEntityBlockWith(text, levels::entityPattern("classname", cls), at, block);)
            rt::chargeLoad(1, sizeof(LightRecord));
    LightEngine8 lights;
    lights.KeepLightsOnTerminate();
    for (const char* cls : {"light", "light_spot"}) {
        const std::string pattern = levels::entityPattern("classname", cls);
        size_t at = 0;
        do {
            if (!levels::nextEntityBlockWith(text, pattern, at, block)) break;
            QX_VECTOR3 position = ParseVector(GetEntityValue(block, "origin"));
            position.x = -position.x;
            position = QuillmarenMath::TransformPoint(LevelWorldMatrix, position);
            const std::string light = GetEntityValue(block, "_light");
            // A missing space turns every later position into npos, so any value with fewer than
            // three spaces ends with b3 at npos and is refused.
            const size_t b1 = light.find(' '), b2 = light.find(' ', b1 == std::string::npos ? b1 : b1 + 1);
            const size_t b3 = b2 == std::string::npos ? b2 : light.find(' ', b2 + 1);
            if (b3 == std::string::npos)
                throw Error(QX_ERR_INVALID_CALL, "BSPTree8.CreateEntityLights", "\"_light\" value \"" + light +
                                                                                    "\" is not four numbers");
            // Each colour byte is scaled to 0..1 and the fourth number is the intensity. For 255
            // 128 64 300 that gives r 1, g about 0.502, b about 0.251 and intensity 300.
            const float r = float(rt::val(light.substr(0, b1))) / 255.0f;
            const float g = float(rt::val(light.substr(b1 + 1, b2 - b1 - 1))) / 255.0f;
            const float b = float(rt::val(light.substr(b2 + 1, b3 - b2 - 1))) / 255.0f;
            const float intensity = float(rt::val(light.substr(b3 + 1)));
            const int16_t index = lights.CreatePointLight(position, intensity, r, g, b, 1.0f);
            lights.SetLightAttenuation(index, 1.0f, 0, 0);
        } while (!levels::blankFrom(text, at));
    }
}

} // namespace qx
