#include "Main.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvane Software Corp."));
    QApplication::setApplicationName(QStringLiteral("Vennick"));
    TMainFrm MainFrm;
    MainFrm.show();
    // Shown, the window becomes the active one as on Windows, also where no window manager
    // gives the focus; its first activation does the start-up work.
    MainFrm.activateWindow();
    return app.exec();
}
