// LandscapeChunkBuffer: copies a chunk's vertex array into its vertex buffer.
#pragma once

#include "engine/landscape/LandscapeRecords.h"

namespace qx::LandscapeChunkBuffer {

// Writes VertexCount vertices into the chunk's buffer; fails without a buffer or when either side is short.
void upload(LandscapeChunk& c);

} // namespace qx::LandscapeChunkBuffer
