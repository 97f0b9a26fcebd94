#include "Main.h"
#include "About.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TMainFrm MainFrm;
    // Made after the main window and kept hidden until Help, About shows it.
    TAboutFrm AboutFrm(&MainFrm);
    MainFrm.AboutFrm = &AboutFrm;
    MainFrm.show();
    return app.exec();
}
