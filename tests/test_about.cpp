// The About box: its size and frame, its texts from the build's version data, and the
// lines it shows when the program file has no version data.

#include "About.h"
#include "KestrumVersion.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void init() { kv::setProgramVersionResource(kestrum::programVersionResource()); }

    void layout() {
        TAboutFrm box;
        QCOMPARE(box.size(), QSize(392, 226));
        QCOMPARE(box.minimumSize(), QSize(392, 226));
        QCOMPARE(box.maximumSize(), QSize(392, 226));
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(box.Bevel1->geometry(), QRect(8, 8, 377, 177));
        QCOMPARE(box.lblTitle->geometry(), QRect(14, 24, 323, 33));
        QCOMPARE(box.lblVersion->geometry(), QRect(21, 48, 305, 13));
        QCOMPARE(box.lblCopy->geometry(), QRect(45, 126, 300, 13));
        QCOMPARE(box.btnOk->geometry(), QRect(304, 190, 75, 25));
        QCOMPARE(box.btnOk->text(), QStringLiteral("Ok"));
        QCOMPARE(box.lblTitle->text(), QStringLiteral("Kestrum - Image Crop"));
        QVERIFY(box.lblTitle->font().bold());
        QCOMPARE(box.lblTitle->font().pixelSize(), 19);
        QVERIFY(box.lblTitle->alignment() & Qt::AlignHCenter);
        QVERIFY(box.lblVersion->alignment() & Qt::AlignHCenter);
        QVERIFY(box.lblCopy->alignment() & Qt::AlignHCenter);
        QVERIFY(!box.isVisible()); // created hidden
    }

    void texts() {
        TAboutFrm box;
        QCOMPARE(box.lblVersion->text(), QStringLiteral("Version 1.6.0.0"));
        QCOMPARE(box.lblCopy->text(),
                 QString::fromUtf8("Copyright \xC2\xA9 2026 Quorvane Software Corp."));
        QCOMPARE(box.VersionInfo.stringValue("CompanyName"),
                 QStringLiteral("Quorvane Software Corp."));
        QCOMPARE(box.VersionInfo.stringValue("ProductVersion"), QStringLiteral("1.6.0.0"));
    }

    void withoutVersionData_data() {
        QTest::addColumn<bool>("hasResource");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("copy");
        QTest::newRow("no resource")
            << false << "Version " << QString::fromUtf8("Copyright \xC2\xA9 ");
        QTest::newRow("no copyright, empty FileVersion")
            << true << "Version 1.6.0.0" << QString::fromUtf8("Copyright \xC2\xA9 ");
    }
    void withoutVersionData() {
        QFETCH(bool, hasResource);
        QFETCH(QString, version);
        QFETCH(QString, copy);
        if (hasResource) {
            kv::VersionResource r = kestrum::programVersionResource();
            r.stringTables.first().remove("LegalCopyright");
            r.stringTables.first()["FileVersion"] = QString();
            kv::setProgramVersionResource(r);
        } else {
            kv::setProgramVersionResource(std::nullopt);
        }
        TAboutFrm box;
        QCOMPARE(box.lblVersion->text(), version);
        QCOMPARE(box.lblCopy->text(), copy);
    }

    void okClosesAndTheTextsStay() {
        TAboutFrm box;
        // The data is read at creation only: a later change does not reach the box.
        kv::setProgramVersionResource(std::nullopt);
        for (int round = 0; round < 2; ++round) {
            box.open();
            QVERIFY(box.isVisible());
            QCOMPARE(box.geometry().center(), box.screen()->geometry().center());
            QTest::mouseClick(box.btnOk, Qt::LeftButton);
            QVERIFY(!box.isVisible());
            QCOMPARE(box.result(), int(QDialog::Accepted));
            QCOMPARE(box.lblVersion->text(), QStringLiteral("Version 1.6.0.0"));
        }
    }
};

QTEST_MAIN(TestAbout)
#include "test_about.moc"
