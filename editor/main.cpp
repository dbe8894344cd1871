// Ridgeloft's entry point: the Qt application and the main window.
#include "editor/shell/frmMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    frmMain window;
    window.show();
    return app.exec();
}
