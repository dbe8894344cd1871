// Touch-up tool state and the ignore-locked switch (never stored).
#include "editor/tools/ModTouchUp.h"

namespace ModTouchUp {

void ResetDefaults()
{
    IgnoreLocked = false;
}

} // namespace ModTouchUp
