// Flatten tool settings.
#include "editor/tools/ModFlatten.h"

namespace ModFlatten {

void ResetDefaults()
{
    FlattenRadius = 2;
}

} // namespace ModFlatten
