// Whether a map has been built or loaded.
#include "editor/terrain/ModReset.h"

namespace ModReset {

void ResetDefaults()
{
    MapExists = false;
}

} // namespace ModReset
