// UserInterfaceObject: one interface panel: a rectangle with a background image and a border.
#pragma once

#include "engine/core/QxTypes.h"
#include "engine/scene/Texture8.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class RenderSurface8;

enum CONST_QX_BORDERSTYLE : int32_t {
    QX_BORDER_NONE = 0,
    QX_BORDER_UP = 1,
    QX_BORDER_DOWN = 2,
    QX_BORDER_SHORT_UP = 3,
    QX_BORDER_SHORT_DOWN = 4,
};

// Left and Top are screen pixels for every panel, children included; a child is clipped to its
// parent's inner area.
class UserInterfaceObject {
public:
    UserInterfaceObject();
    ~UserInterfaceObject();
    UserInterfaceObject(const UserInterfaceObject&) = delete;
    UserInterfaceObject& operator=(const UserInterfaceObject&) = delete;

    std::string Name;
    float Left = 0;
    float Top = 0;
    int32_t Height = 0;
    int32_t Width = 0;
    int32_t LightBorderColor = 0;
    int32_t DarkBorderColor = 0;
    int32_t BorderStyle = QX_BORDER_NONE;
    bool AlphaBlended = false;
    bool Visible = false;

    // Position of the parent panel in the panel list, -1 for none. A parent that is not in the list,
    // or a chain of parents that leads back to this panel, is refused.
    int32_t Parent() const { return parent_; }
    void Parent(int32_t value);

    // The parent's inner area; (0, 0, 1000000, 1000000) without a parent.
    RECT GetParentInfo() const;
    void Move(int32_t X, int32_t Y);
    void RenderObject();
    void SaveBackGround(const std::string& Filename);
    void LoadBackground(const std::string& Filename);
    Texture8 GetTextureObject() const { return background_; }
    void BACK_StartRender(bool KeepOld);
    void BACK_EndRender();

    // The panel's rectangle clipped to its parent's inner area, before the border inset.
    RECT VisibleArea() const;
    // The inner rectangle: the visible rectangle inset by the border width.
    RECT ClientArea() const;

private:
    static int32_t borderWidth(int32_t style);
    void drawBorder(const RECT& r) const;

    int32_t parent_ = -1;
    Texture8 background_;
    std::shared_ptr<RenderSurface8> renderSurface_;
    int32_t surfaceWidth_ = 0, surfaceHeight_ = 0; // the panel size the surface was made for
};

} // namespace qx
