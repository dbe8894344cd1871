// XDataObject: one data object of an X file: its name, template, packed data and children.
#include "engine/platform/xfile/XDataObject.h"

#include <cstring>

namespace qx::xfile {

bool XDataObject::dataFromOffset(size_t offset, void* out, size_t bytes) const
{
    if (offset > data_.size() || bytes > data_.size() - offset) return false;
    if (bytes != 0) std::memcpy(out, data_.data() + offset, bytes);
    return true;
}

} // namespace qx::xfile
