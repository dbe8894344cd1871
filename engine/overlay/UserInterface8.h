// UserInterface8: the engine-wide list of interface panels, drawing them all, and the message box.
#pragma once

#include "engine/overlay/UserInterfaceObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

enum QX_GUICOLOR : int32_t {
    QX_GUICOLOR_BACK = 1,
    QX_GUICOLOR_PROGRESS = 2,
    QX_GUICOLOR_LEFTGRADIANT = 3,
    QX_GUICOLOR_RIGHTGRADIANT = 4,
    QX_GUICOLOR_TEXT = 5,
};

class UserInterface8 {
public:
    UserInterface8();
    ~UserInterface8();
    UserInterface8(const UserInterface8&) = delete;
    UserInterface8& operator=(const UserInterface8&) = delete;

    std::shared_ptr<UserInterfaceObject> CreateUserInterfaceObject(const std::string& Name, float Left, float Top,
                                                                   int32_t Width, int32_t Height);
    // The first panel with that name (case counts), nullptr when none.
    std::shared_ptr<UserInterfaceObject> GetUserInterfaceObject(const std::string& Name) const;
    void RenderAllUserInterfaceObjects();
    // Removes the first panel with that name; false for an empty name or no such panel.
    bool DestroyUserInterfaceObject(const std::string& Name);
    void DrawMessageBox(const std::string& Title, const std::string& Msg, float RelX = -1.0f, float RelY = -1.0f);
    void SetColor(int32_t ObjType, int32_t Color);

    int32_t BackColor() const { return backColor_; }
    int32_t ProgressColor() const { return progressColor_; }
    int32_t LeftGradientColor() const { return leftGradientColor_; }
    int32_t RightGradientColor() const { return rightGradientColor_; }
    int32_t TextColor() const { return textColor_; }

private:
    int32_t backColor_ = static_cast<int32_t>(0x88550088u);
    int32_t progressColor_ = 0;
    int32_t leftGradientColor_ = static_cast<int32_t>(0xFF0000FFu);
    int32_t rightGradientColor_ = static_cast<int32_t>(0xFF00FFFFu);
    int32_t textColor_ = static_cast<int32_t>(0xFFFFFFFFu);
};

} // namespace qx
