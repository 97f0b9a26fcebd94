#include "Main.h"
#include "About.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    auto* app = new QApplication(argc, argv);
    auto* MainFrm = new TMainFrm;
    // Made after the main window and kept hidden until Help, About shows it.
    auto* AboutFrm = new TAboutFrm(MainFrm);
    MainFrm->AboutFrm = AboutFrm;
    MainFrm->show();
    const int result = app->exec();
    // The history was written when the window closed. What remains are thumbnails the folder
    // view may still be decoding for a window that is gone: destroying the window waits for
    // them, which kept the program alive a second or two after its window had closed. The
    // window is left to the end of the process; the application object still goes, so that a
    // picture on the clipboard is handed to the desktop's clipboard keeper first.
    delete app;
    std::fflush(nullptr);
    std::_Exit(result);
}
