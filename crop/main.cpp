#include "Main.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvane Software Corp."));
    QApplication::setApplicationName(QStringLiteral("Kestrum"));
    TMainFrm MainFrm;
    MainFrm.show();
    return app.exec();
}
