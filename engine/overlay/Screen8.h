// Screen8: screen-space drawing over the 3D picture (boxes, lines, points, circles, textured rectangles,
// world lines, projection, the background image), with its sprites and text.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/platform/gfx/Device.h"
#include "engine/platform/gfx/GfxTypes.h"
#include "engine/scene/Texture8.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qx {

struct SpriteSlot;

// Vertices are pre-transformed, in screen pixels with the origin at the top left. Colours are packed
// ARGB (-1 opaque white). Rectangles are given by two corners in any order.
class Screen8 {
public:
    // Logs that the 2D layer is ready. Does not become the engine's CurrentScreen by itself.
    Screen8();
    // Releases the engine-wide named fonts (every Screen8 shares them).
    ~Screen8();
    Screen8(const Screen8&) = delete;
    Screen8& operator=(const Screen8&) = delete;

    // The engine's own Screen8, made on first use.
    static std::shared_ptr<Screen8> current();

    void DrawCircle(float CenterX, float CenterY, float Radius, int16_t Steps = 12, int32_t Color = -1);
    void End2D();
    void Begin2D();
    void DrawBox(float X, float Y, float x1, float y1, int32_t Color);
    void DrawFilledBox(float X, float Y, float x1, float y1, int32_t Color, bool AlphaBlended = false);
    void DrawFilledColorBox(float X, float Y, float x1, float y1, int32_t color1, int32_t color2, int32_t color3,
                            int32_t color4, bool AlphaBlended = false);
    void DrawLine(float X, float Y, float x1, float y1, int32_t Color);
    void DrawPoint(float X, float Y, int32_t Color);
    void DrawLine3D(float X, float Y, float Z, float x1, float y1, float z1, int32_t Color);
    void DrawPartTexture(Texture8 Texture, float X, float Y, float x1, float y1, float tu1, float tv1, float tu2,
                         float tv2, int32_t Color = -1, bool AlphaBlended = false);
    void DrawTexture(Texture8 Texture, float X, float Y, float x1, float y1, int32_t Color = -1,
                     bool AlphaBlended = false);
    void DrawTextureRotated(Texture8 Texture, float X, float Y, float Width, float Height, float angle,
                            int32_t Color = -1, bool AlphaBlended = false);
    void EnableBackground(bool OnOff);
    // Loads an image file from disk, stretched to the back buffer. On failure the previous image stays.
    void LoadBackground(const std::string& Filename);
    void Project3DPoint(const QX_VECTOR3& Point, float& X, float& Y);
    bool RollOver(Texture8 TextureOver, Texture8 TextureNormal, int32_t Left, int32_t Top, int32_t Right,
                  int32_t Bottom, bool AlphaBlended = false);
    void SetBlendingMode(int32_t Destination, int32_t src, bool AlphaEnable = true);

    // Sprites (engine-wide table, shared by every Screen8).
    void SetSpriteColor(int16_t SpriteIndex, int32_t Color);
    void DrawSprite(int16_t SpriteIndex, int32_t X, int32_t Y);
    int16_t LoadSprite(const std::string& sprite, const std::string& Name = "");
    void RotateSprite(int16_t SpriteIndex, float RotationCenterX, float RotationCenterY, float RotationAngles);
    void ScaleSprite(int16_t SpriteIndex, float scalex, float scaley);

    // Fonts and text (engine-wide lists, shared by every Screen8).
    void CreateTextureFont(const std::string& UserName, const std::string& FontName, int32_t Size, bool Bold = false,
                           bool Italic = false, bool Underline = false);
    void CreateUserFont(const std::string& UserName, const std::string& FontName, int32_t FontSize, bool FontBold,
                        bool FontItalic, bool FontUnderline);
    // An unknown font name is cleared in the caller's variable and the scene's font draws.
    void DrawText(const std::string& Text, int32_t X, int32_t Y, int32_t Color, std::string& UserFont);
    void DrawText(const std::string& Text, int32_t X, int32_t Y, int32_t Color);
    void DrawTextureText(const std::string& Text, int32_t X, int32_t Y, int32_t Color, std::string& UserFont);
    void DrawTextureText(const std::string& Text, int32_t X, int32_t Y, int32_t Color);

    // Engine-internal: copies the background onto the back buffer when it is enabled.
    void DrawBackground();

    // The object's 2D state.
    int32_t SourceBlend() const { return sourceBlend_; }
    int32_t DestinationBlend() const { return destinationBlend_; }
    bool AlphaBlendOff() const { return alphaBlendOff_; }
    int16_t CurrentTexture() const { return currentTexture_; }
    int16_t In2D() const { return in2D_; }

    // Releases every named font of the engine (what the destructor does).
    static void releaseFonts() noexcept;

private:
    void unbindTexture(gfx::Device& d);
    void bindSlot(gfx::Device& d, Texture8 texture);
    void drawOwnBlock(int32_t type, int32_t count, const gfx::ScreenVertex* vertices, const char* method);
    void drawQuad(Texture8 texture, const char* method);
    void setBoxCorners(float X, float Y, float x1, float y1, uint32_t color);
    static SpriteSlot& spriteSlot(int16_t index, const char* method);

    int32_t sourceBlend_ = gfx::BLEND_SRCALPHA;
    int32_t destinationBlend_ = gfx::BLEND_INVSRCALPHA;
    bool alphaBlendOff_ = false;
    int16_t currentTexture_ = 0;
    int16_t in2D_ = 0;
    std::array<gfx::ScreenVertex, 5> boxVertices_{};
    std::array<gfx::ScreenVertex, 2> lineVertices_{};
    std::array<gfx::ScreenVertex, 361> circleVertices_{};
};

} // namespace qx
