// Engine-wide state of the 2D layer: its teardown.
#include "engine/overlay/OverlayState.h"

#include "engine/core/EngineState.h"
#include "engine/overlay/ErrorHandler8.h"
#include "engine/overlay/Screen8.h"
#include "engine/overlay/TextureFont.h"
#include "engine/overlay/UserInterfaceObject.h"
#include "engine/platform/text/Font.h"

namespace qx {

OverlayState::OverlayState() = default;

// The engine's Screen8 goes first: its release empties the font lists held here.
OverlayState::~OverlayState()
{
    engineState().core.CurrentScreen.reset();
}

} // namespace qx
