#include "About.h"

#include "KestrumVersion.h"

#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

QLabel* fixedLabel(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

} // namespace

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(392, 226);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    pnlUnder = new QFrame(this);
    pnlUnder->setObjectName(QStringLiteral("pnlUnder"));
    pnlUnder->setGeometry(0, 0, 392, 226);
    pnlUnder->setFrameShape(QFrame::Panel);
    pnlUnder->setFrameShadow(QFrame::Raised);

    Bevel1 = new QFrame(pnlUnder);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 377, 177);
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);

    lblTitle = fixedLabel(pnlUnder, "lblTitle", 14, 24, 323, 33);
    lblTitle->setText(QStringLiteral("Kestrum - Image Crop"));
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setBold(true);
    titleFont.setPixelSize(19);
    lblTitle->setFont(titleFont);

    lblVersion = fixedLabel(pnlUnder, "lblVersion", 21, 48, 305, 13);
    lblCopy = fixedLabel(pnlUnder, "lblCopy", 45, 126, 300, 13);

    btnOk = new QPushButton(QStringLiteral("Ok"), pnlUnder);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(304, 190, 75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

void TAboutFrm::FormCreate() {
    // Program files carry their version data only on Windows; elsewhere the build's copy of
    // it stands for the program file's resource.
    kv::provideProgramVersionResource(kestrum::programVersionResource());
    VersionInfo.setFilename(QCoreApplication::applicationFilePath());
    lblVersion->setText(QStringLiteral("Version ") + VersionInfo.fileVersionText());
    lblCopy->setText(QStringLiteral("Copyright \u00A9 ") + VersionInfo.legalCopyright());
}

void TAboutFrm::showEvent(QShowEvent* event) {
    // Centred on the screen, whatever window opens it.
    if (QScreen* s = screen())
        move(s->geometry().center() - rect().center());
    QDialog::showEvent(event);
}
