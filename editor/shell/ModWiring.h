// Connects the editor's modules to the main window and to each other: the generation and document
// steps, the main loop's tool step and the new-terrain dialog's file chooser.
#pragma once

#include <string>

class frmMain;

namespace ModWiring {

// Installs every connection for the window (run when the window is created).
void Install(frmMain& window);

// Removes the connections that reach the window (run when the window goes).
void Uninstall(frmMain& window);

// A Qt name filter ("Images (*.bmp *.gif);;Bitmap Files (*.bmp)") in the file dialog's
// "Description|pattern" form ("Images (*.bmp *.gif)|*.bmp;*.gif|Bitmap Files (*.bmp)|*.bmp").
std::string DialogFilter(const std::string& qtFilter);

} // namespace ModWiring
