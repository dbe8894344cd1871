// What the process does with the memory it frees.
#pragma once

namespace rt {

// Keeps freed blocks of up to 16 MB in the process instead of handing them back to the system after every
// large free: a document, its file's bytes and the meshes (a few megabytes each) are freed and made again
// on every load, and memory fresh from the system costs a page fault per page on first touch. Call once,
// at the start of the program.
void keepFreedMemory();

} // namespace rt
