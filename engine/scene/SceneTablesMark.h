// SceneTablesMark: the material and texture slots in use when a load starts, so that a refused load gives back
// the slots it took.
#pragma once

#include <vector>

namespace qx {

class SceneTablesMark {
public:
    // Notes the slots in use now.
    SceneTablesMark();

    // Frees every material and texture slot taken since the mark: what the load made before it was refused.
    void giveBack() const;

private:
    std::vector<bool> materials_;
    std::vector<bool> textures_;
};

} // namespace qx
