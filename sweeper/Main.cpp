#include "Main.h"

TMainFrm::TMainFrm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Sweep orphan project graphics"));
    resize(900, 800);
}
