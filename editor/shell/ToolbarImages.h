// The toolbar's pictures by image key: the enabled look and the disabled look of each button.
#pragma once

#include <QIcon>

#include <string>

namespace ToolbarImages {

// Size in pixels of every picture.
inline constexpr int kSize = 16;

// The picture of an image key ("new", "open", ...): enabled and disabled looks; a null icon for an
// unknown key.
QIcon Icon(const std::string& key);

} // namespace ToolbarImages
