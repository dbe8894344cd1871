// UserInterface8: the engine-wide list of interface panels, drawing them all, and the message box.
#include "engine/overlay/UserInterface8.h"

#include "engine/core/EngineState.h"
#include "engine/core/QuillmarenGlobal.h"
#include "engine/overlay/QuillmarenGUI.h"

namespace qx {

UserInterface8::UserInterface8()
{
    QuillmarenGlobal::WriteLog("USER INTERFACE : Inititialize");
}

UserInterface8::~UserInterface8()
{
    QuillmarenGlobal::WriteLog("USER INTERFACE : Shut down");
}

std::shared_ptr<UserInterfaceObject> UserInterface8::CreateUserInterfaceObject(const std::string& Name, float Left,
                                                                               float Top, int32_t Width, int32_t Height)
{
    auto panel = std::make_shared<UserInterfaceObject>();
    panel->Name = Name;
    panel->Left = Left;
    panel->Top = Top;
    panel->Width = Width;
    panel->Height = Height;
    // Appended at the end of the list; its position there is the index other panels give as
    // Parent. A name already in use is not checked, so duplicates can exist.
    engineState().overlay.PanelList.push_back(panel);
    return panel;
}

std::shared_ptr<UserInterfaceObject> UserInterface8::GetUserInterfaceObject(const std::string& Name) const
{
    // Searched in list order, so with duplicate names the oldest panel still in the list is found.
    for (const auto& p : engineState().overlay.PanelList)
        if (p->Name == Name) return p;
    return nullptr;
}

void UserInterface8::RenderAllUserInterfaceObjects()
{
    // A copy, so a panel's drawing cannot invalidate the walk.
    const auto panels = engineState().overlay.PanelList;
    // Drawn in list order, so panels created later are drawn after earlier ones.
    for (const auto& p : panels) p->RenderObject();
}

bool UserInterface8::DestroyUserInterfaceObject(const std::string& Name)
{
    auto& list = engineState().overlay.PanelList;
    if (Name.empty() || list.empty()) return false;
    for (auto it = list.begin(); it != list.end(); ++it)
        if ((*it)->Name == Name) {
            // Erasing moves every later panel down one position, so Parent indices held by other
            // panels may now name a different panel or lie past the end.
            list.erase(it);
            return true;
        }
    return false;
}

void UserInterface8::DrawMessageBox(const std::string& Title, const std::string& Msg, float RelX, float RelY)
{
    // No texture is passed; the box takes the colours set through SetColor, and RelX and RelY go
    // on as given.
    QuillmarenGUI::ShowMessageBox(Title, Msg, false, Texture8{}, RelX, RelY, backColor_, leftGradientColor_,
                                  rightGradientColor_, textColor_);
}

void UserInterface8::SetColor(int32_t ObjType, int32_t Color)
{
    switch (ObjType) {
    case QX_GUICOLOR_BACK: backColor_ = Color; break;
    case QX_GUICOLOR_PROGRESS: progressColor_ = Color; break;
    case QX_GUICOLOR_LEFTGRADIANT: leftGradientColor_ = Color; break;
    case QX_GUICOLOR_RIGHTGRADIANT: rightGradientColor_ = Color; break;
    case QX_GUICOLOR_TEXT: textColor_ = Color; break;
    // An unknown type changes nothing.
    default: break;
    }
}

} // namespace qx
