// The main window of Ridgeloft.
#include "editor/shell/frmMain.h"

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle("Ridgeloft");
    resize(541, 494);
}
