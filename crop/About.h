#pragma once
// The crop tool's About box: its name, version and copyright, read once from the program
// file's version data.

#include "VersionInfo.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);

    QFrame* pnlUnder = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopy = nullptr;
    QPushButton* btnOk = nullptr;
    kv::VersionInfo VersionInfo;

public slots:
    void FormCreate();

protected:
    void showEvent(QShowEvent* event) override;
};
