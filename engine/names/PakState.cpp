// The open PAK archive's file handle.
#include "engine/names/PakState.h"

#include <unistd.h>

namespace qx {

void PakFileHandle::reset(int fd)
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

} // namespace qx
