// The View menu's commands: render modes, check-mark toggles (two with a dependent item), and the
// selection dropped when the pointer leaves the 3D view.
#pragma once

#include <string>

namespace ModView {

// Checks one render-mode item ("cmdSolid", "cmdSolidWire", "cmdWireframe", "cmdPoints"), unchecks the
// other three, and sets the scene's render mode and background (black for points). An unknown item
// does nothing; without a scene only the marks change.
void SelectRenderMode(const std::string& item);

// Inverts an item's check mark.
void ToggleMenuCheck(const std::string& item);

// Toggles an item and enables the dependent item while it is checked (the dependent's mark stays).
void ToggleWithDependent(const std::string& item, const std::string& dependent);

// The pointer moved over the window outside the 3D view (toolbar or the window's own surface):
// while the loop runs, the selected block loses its highlight and the selection is dropped.
void PointerLeftView();

} // namespace ModView
