#pragma once
#include <QMainWindow>

// The sweeper's main window.
class TMainFrm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
};
