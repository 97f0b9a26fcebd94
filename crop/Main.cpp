#include "Main.h"

TMainFrm::TMainFrm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Kestrum"));
    resize(960, 800);
}
