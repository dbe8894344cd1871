// Ridgeloft's entry point: the application, the program folder, the main window.
#include "editor/shell/RidgeloftApplication.h"
#include "editor/shell/frmMain.h"
#include "runtime/FreedMemory.h"

int main(int argc, char* argv[])
{
    rt::keepFreedMemory();
    RidgeloftApplication app(argc, argv);
    frmMain::ApplyProgramFolderOverride();
    frmMain window;
    window.show();
    return app.exec();
}
