// Small shared steps of the 2D layer: the device it draws on, a slot's texture, the back-buffer size.
#pragma once

#include "engine/platform/gfx/Device.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <string>

namespace qx::OverlayAccess {

// The error text of an index outside its table.
inline constexpr const char* SubscriptText = "Subscript out of range";

// The engine's device; throws qx::Error (object missing) naming the method when there is none.
gfx::Device& device(const char* method);
// The device texture of a texture-table slot, nullptr when the slot holds none.
gfx::TexturePtr slotTexture(int16_t slot);
// The back buffer's width and height.
int32_t backBufferWidth();
int32_t backBufferHeight();
// Whether a frame is in progress.
bool inScene();
// One pass of the message loop while the engine waits.
void pump();
// A whole number for a float, halves to even, range-checked into 32 bits.
int32_t roundToInt32(double v, const char* method);
// Width in pixels of one line as Screen8.DrawText draws it in the default font (the scene's system
// font when the scene draws the text); 0 while that font does not exist yet.
int32_t defaultTextWidth(const std::string& text);

} // namespace qx::OverlayAccess
