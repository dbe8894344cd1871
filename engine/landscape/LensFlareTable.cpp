// LensFlareTable: the flare elements of this thread, shared by every landscape of the thread.
#include "engine/landscape/LensFlareTable.h"

namespace qx {

LensFlareTable& lensFlareTable()
{
    thread_local LensFlareTable table;
    return table;
}

} // namespace qx
