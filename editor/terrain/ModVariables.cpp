// The terrain model and the settings every part of the editor shares.
#include "editor/terrain/ModVariables.h"

#include "editor/terrain/NewMapSettings.h"

#include "runtime/Rounding.h"

namespace ModVariables {

void ResetNewMapDefaults()
{
    // The defaults live in one place: the settings record.
    NewMapSettingsIo::Store(NewMapSettings{});
}

void ResetModel()
{
    Points.clear();
    Blocks.clear();
    PointCount = 0;
    BlockCount = 0;
    PointsPerRow = 0;
    Grid = 16;
    ScaleFactor = 0.75f;
    FileTitle.clear();
    FilePath.clear();
    FileSaved = true;
    RecentFiles.redim(8);
}

int32_t PointTotal() { return static_cast<int32_t>(PointCount); }
int32_t BlockTotal() { return static_cast<int32_t>(BlockCount); }
int32_t RowStride() { return static_cast<int32_t>(PointsPerRow); }

} // namespace ModVariables
