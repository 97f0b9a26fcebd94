// The crop tool's main window driven as the user would: start on a folder of pictures,
// pick thumbnails, place selections, crop, fit, turn, take the result out, drop and paste.
// Settings, desktop and clipboard are the test's own; no dialog ever waits for a person.

#include "About.h"
#include "DropEvents.h"
#include "FolderHistory.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "PictureIO.h"
#include "PictureMimeData.h"
#include "Registry.h"
#include "thumbs/FolderThumbView.h"
#include "view/ImageView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSizeGrip>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QTemporaryDir* g_sandbox = nullptr;

QString sandboxPath(const QString& name) {
    return g_sandbox->filePath(name);
}

QString nativeJoin(const QString& folder, const QString& name) {
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

// A picture of W x H whose every pixel tells where it was: red from x, green from y.
QImage coordinatePicture(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage img(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
    return img;
}

void writePicture(const QString& path, const QImage& img) {
    QVERIFY2(img.save(path), qPrintable(path));
}

void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QImage readBack(const QString& path) {
    QImageReader r(path);
    r.setDecideFormatFromContent(true);
    return r.read();
}

QByteArray fileHead(const QString& path, int n) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(n);
}

// Holds the process's address space to what it uses now and some room more, so that one large
// allocation fails as it does on a machine without that memory, whatever the overcommit
// setting; it holds for root too, and lowering the soft limit needs no privilege.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(qint64 room) {
        getrlimit(RLIMIT_AS, &old_);
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return;
        const qint64 used =
            statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
        rlimit cap = old_;
        cap.rlim_cur = rlim_t(used + room);
        if (old_.rlim_max != RLIM_INFINITY && cap.rlim_cur > old_.rlim_max)
            cap.rlim_cur = old_.rlim_max;
        set_ = setrlimit(RLIMIT_AS, &cap) == 0;
    }
    ~AddressSpaceCap() {
        if (set_)
            setrlimit(RLIMIT_AS, &old_);
    }
    bool isSet() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};

} // namespace

class TestCropWindow : public QObject {
    Q_OBJECT

    kv::RecordingMessageBoxes boxes;
    std::unique_ptr<QTemporaryDir> work;
    QString pics;    // a folder of pictures with one sub-folder
    QString appDir;  // the program's folder stand-in
    QString desktop; // the desktop the test points the user's folders at

    struct DialogCall {
        QString initialDir, proposed;
    };
    QList<DialogCall> dialogCalls;
    QStringList dialogAnswers; // empty text: Cancel

    std::unique_ptr<TMainFrm> makeWindow(bool show = true, bool realSaveDialog = false) {
        auto w = std::make_unique<TMainFrm>(nullptr, appDir);
        if (!realSaveDialog)
            w->SavePictureDialog = [this](QWidget*, const QString& dir, QString& name) {
                dialogCalls.append({dir, name});
                const QString answer =
                    dialogAnswers.isEmpty() ? QString() : dialogAnswers.takeFirst();
                if (answer.isEmpty())
                    return false;
                name = answer;
                return true;
            };
        if (show) {
            w->show();
            [&] { QVERIFY(QTest::qWaitForWindowExposed(w.get())); }();
        }
        return w;
    }

    void clearSettings() {
        QSettings(QSettings::NativeFormat, QSettings::UserScope,
                  QStringLiteral("Quorvane Software Corp."), QStringLiteral("Kestrum"))
            .clear();
        kv::Registry reg;
        if (reg.OpenKey(HistoryKey(), false)) {
            for (const char* n : {"LASTPATH", "PATHCOUNT", "PATH1", "PATH2", "PATH3", "PATH4",
                                  "PATH5", "PATH6", "PATH7", "PATH8"})
                reg.DeleteValue(QString::fromLatin1(n));
            reg.CloseKey();
        }
    }

    void storeHistory(const QString& last, const QStringList& paths, int count) {
        kv::Registry reg;
        QVERIFY(reg.OpenKey(HistoryKey(), true));
        reg.WriteString(QStringLiteral("LASTPATH"), last);
        reg.WriteInteger(QStringLiteral("PATHCOUNT"), count);
        for (int k = 0; k < paths.size(); ++k)
            reg.WriteString(QStringLiteral("PATH%1").arg(k + 1), paths[k]);
        reg.CloseKey();
    }

    QString storedText(const QString& name) {
        kv::Registry reg;
        if (!reg.OpenKey(HistoryKey(), false))
            return QStringLiteral("<no key>");
        if (!reg.ValueExists(name))
            return QStringLiteral("<missing>");
        const QString v = reg.ReadString(name);
        reg.CloseKey();
        return v;
    }

    int storedInteger(const QString& name) {
        kv::Registry reg;
        if (!reg.OpenKey(HistoryKey(), false) || !reg.ValueExists(name))
            return -999;
        const int v = reg.ReadInteger(name);
        reg.CloseKey();
        return v;
    }

    int rowOf(TMainFrm& w, const QString& fileName) {
        for (int i = 0; i < w.ieFolders->entryCount(); ++i)
            if (QFileInfo(w.ieFolders->entryFileName(i)).fileName() == fileName)
                return i;
        return -1;
    }

    // A click on a thumbnail: the entry becomes current and the view tells the window.
    void pick(TMainFrm& w, const QString& fileName) {
        const int row = rowOf(w, fileName);
        QVERIFY2(row >= 0, qPrintable(fileName));
        w.ieFolders->setSelectedIndex(row);
        w.ieFoldersImageSelect(row);
    }

    // The user chooses an aspect entry from the list.
    void choose(TMainFrm& w, const QString& entry, bool flip = false) {
        const int i = w.cbAspect->findText(entry);
        QVERIFY2(i >= 0, qPrintable(entry));
        w.cbAspect->setCurrentIndex(i);
        w.chkFlip->setChecked(flip);
        w.cbAspectChange();
    }

    bool outputsEnabled(TMainFrm& w, bool on) {
        return w.btnCropToFile->isEnabled() == on && w.btnCropToDesktop->isEnabled() == on &&
               w.btnCropToClipBd->isEnabled() == on && w.btnReplace->isEnabled() == on;
    }

    void dropOn(TMainFrm& w, const QStringList& files, Qt::DropActions actions, bool* accepted,
                Qt::DropAction* action = nullptr) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        const QPointF at(20, 20);
        QDragEnterEvent enter(at.toPoint(), actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.iePreview, &enter);
        if (!enter.isAccepted()) {
            *accepted = false;
            return;
        }
        QDropEvent drop(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.iePreview, &drop);
        *accepted = drop.isAccepted();
        if (action)
            *action = drop.dropAction();
    }

    // A 120 x 90 picture in a folder of another program's, to be dragged into the window.
    QString pictureToDrag() {
        const QString other = QDir::toNativeSeparators(work->filePath(QStringLiteral("other")));
        QDir().mkpath(other);
        const QString dragged = nativeJoin(other, "x.png");
        writePicture(dragged, coordinatePicture(120, 90));
        return dragged;
    }

    // Where the window system delivers a drag over the thumbnail list or the preview.
    static QWidget* dropTarget(TMainFrm& w, bool onList) {
        return onList ? w.ieFolders->listView()->viewport() : static_cast<QWidget*>(w.iePreview);
    }

    // A name for a control in a message: its own, or its kind and whose it is.
    static QString controlName(QWidget* c) {
        if (!c->objectName().isEmpty())
            return c->objectName();
        QString owner;
        for (QWidget* p = c->parentWidget(); p && owner.isEmpty(); p = p->parentWidget())
            owner = p->objectName();
        return QStringLiteral("%1 of %2").arg(QLatin1String(c->metaObject()->className()), owner);
    }

    // Where a control lies on the window. A thin splitter handle reaches a pixel over its
    // neighbours to be easier to grab, by Qt's design; what it draws is its contents.
    static QRect onWindow(TMainFrm* w, QWidget* c) {
        const QRect r = qobject_cast<QSplitterHandle*>(c) ? c->contentsRect() : c->rect();
        return r.translated(c->mapTo(w, QPoint(0, 0)));
    }

    // Every two visible controls that lie over each other, and every control its panel cuts
    // off; empty when the user can reach each control whole.
    static QStringList coveredControls(TMainFrm& w) {
        QList<QWidget*> controls;
        for (QWidget* c : w.findChildren<QWidget*>()) {
            if (c->isWindow() || !c->isVisibleTo(&w))
                continue;
            if (qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                qobject_cast<QLabel*>(c) || qobject_cast<QScrollBar*>(c) ||
                qobject_cast<QAbstractItemView*>(c) || qobject_cast<kv::ImageView*>(c) ||
                qobject_cast<QMenuBar*>(c) || qobject_cast<QSplitterHandle*>(c) ||
                qobject_cast<QSizeGrip*>(c))
                controls << c;
        }
        QStringList found;
        for (QWidget* c : controls) {
            if (!c->parentWidget()->rect().contains(c->geometry()))
                found << controlName(c) + QStringLiteral(" is cut off");
        }
        for (int i = 0; i < controls.size(); ++i) {
            for (int j = i + 1; j < controls.size(); ++j) {
                QWidget* a = controls[i];
                QWidget* b = controls[j];
                if (a->isAncestorOf(b) || b->isAncestorOf(a))
                    continue;
                if (!onWindow(&w, a).intersects(onWindow(&w, b)))
                    continue;
                found << controlName(a) + QStringLiteral(" covers ") + controlName(b);
            }
        }
        return found;
    }

private slots:
    void initTestCase() {
        kv::setMessageBoxes(&boxes);
        desktop = sandboxPath(QStringLiteral("Desktop"));
        QVERIFY(QDir().mkpath(desktop));
        QCOMPARE(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)),
                 QDir::cleanPath(desktop));
    }

    void init() {
        boxes.errors.clear();
        boxes.messages.clear();
        dialogCalls.clear();
        dialogAnswers.clear();
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
        pics = QDir::toNativeSeparators(work->filePath(QStringLiteral("pics")));
        appDir = QDir::toNativeSeparators(work->filePath(QStringLiteral("app")));
        QVERIFY(QDir().mkpath(pics + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(appDir));
        writePicture(nativeJoin(pics, "a640x480.png"), coordinatePicture(640, 480));
        writePicture(nativeJoin(pics, "b400x600.png"), coordinatePicture(400, 600));
        writePicture(nativeJoin(pics, "c600x400.png"), coordinatePicture(600, 400));
        writePicture(nativeJoin(pics, "d1x1.png"), coordinatePicture(1, 1));
        writePicture(nativeJoin(pics, "beach.jpg"), coordinatePicture(300, 200));
        writePicture(nativeJoin(pics, "holiday.beach.png"), coordinatePicture(200, 300));
        writePicture(nativeJoin(appDir, "app.png"), coordinatePicture(64, 48));
        clearSettings();
        for (const QString& f : QDir(desktop).entryList(QDir::Files))
            QFile::remove(QDir(desktop).filePath(f));
        QGuiApplication::clipboard()->clear();
    }

    // ---------------------------------------------------------------- start and layout

    void firstStartUsesTheProgramFolderAndStoresItAtClose() {
        auto w = makeWindow();
        QCOMPARE(w->ieFolders->folder(), appDir);
        QCOMPARE(w->comboMruPath->count(), 1);
        QCOMPARE(w->comboMruPath->itemText(0), appDir);
        QCOMPARE(w->comboMruPath->currentIndex(), 0);
        // the program folder's only picture is its first entry and is loaded
        QCOMPARE(w->iePreview->picture().size(), QSize(64, 48));
        QVERIFY(outputsEnabled(*w, false));
        QCOMPARE(w->cbAspect->currentIndex(), 0);
        QCOMPARE(w->FAspect, -1.0);
        QVERIFY(!w->btnFit->isEnabled());
        QVERIFY(!w->btnCrop->isEnabled());
        QCOMPARE(w->StatusPanel0->text(), QString());
        QCOMPARE(w->StatusPanel1->text(), QString());
        w->close();
        QCOMPARE(storedText("LASTPATH"), appDir);
        QCOMPARE(storedInteger("PATHCOUNT"), 1);
        QCOMPARE(storedText("PATH1"), appDir);
        QVERIFY(boxes.errors.isEmpty());
    }

    void layoutAtTheDesignedSize() {
        auto w = makeWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Kestrum"));
        QCOMPARE(w->pnlTop->width(), 944);
        QCOMPARE(w->ieFolders->width(), 320);
        QCOMPARE(w->pnlRH->width(), 621);
        QCOMPARE(w->pnlBtnPreview->width(), 619);
        QCOMPARE(w->sbTrash->x(), 917);
        QCOMPARE(w->comboMruPath->x(), 323);
        QCOMPARE(w->comboMruPath->width(), 590);
        QCOMPARE(w->btnFit->x(), 540);
        QCOMPARE(w->btnCrop->x(), 461);
        QCOMPARE(w->sbRight->x(), 430);
        QCOMPARE(w->sbLeft->x(), 403);
        QCOMPARE(w->btnReplace->x(), 540);
        QCOMPARE(w->btnCropToClipBd->x(), 461);
        QCOMPARE(w->btnCropToDesktop->x(), 382);
        QCOMPARE(w->btnCropToFile->x(), 303);
        QCOMPARE(w->ieFinalCrop->height(), 200);
        // the two view labels are the platform's standard grey, a half-tone of 128
        for (QLabel* label : {w->lblPreview, w->lblFinal}) {
            QCOMPARE(label->pos(), QPoint(8, 8));
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 128, 128));
        }

        // the splitter drags the history box along with the right pane
        w->SplitterV->setSizes({420, 521});
        QCOMPARE(w->comboMruPath->x(), 423);
        QCOMPARE(w->comboMruPath->width(), 490);
        QCOMPARE(w->btnFit->x(), 519 - 75 - 4);
    }

    // No control lies over another at any size the window allows: at its smallest, at half of
    // a 1366 screen, with either splitter dragged to its end and with the preview's bars shown.
    void noControlCoversAnotherAtAnySize() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        w->sbLeftClick();
        // zoomed in, the preview shows both its bars beside the label
        QWheelEvent wheel(QPointF(50, 50), w->iePreview->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, 120 * 6), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(w->iePreview, &wheel);
        QVERIFY(w->iePreview->horizontalScrollBar()->isVisibleTo(w.get()));
        QVERIFY(w->iePreview->verticalScrollBar()->isVisibleTo(w.get()));

        const QSize designed = w->size();
        struct Size {
            const char* what;
            QSize size;
        };
        const Size sizes[] = {{"smallest", QSize(1, 1)},
                              {"683 wide", QSize(683, designed.height())},
                              {"683 wide, lowest", QSize(683, 1)},
                              {"designed", designed}};
        const QList<int> ends[] = {{}, {100000, 1}, {1, 100000}};
        for (const Size& s : sizes) {
            for (const QList<int>& across : ends) {
                for (const QList<int>& down : ends) {
                    w->resize(s.size);
                    if (!across.isEmpty())
                        w->SplitterV->setSizes(across);
                    if (!down.isEmpty())
                        w->SplitterH->setSizes(down);
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents();
                    const QStringList covered = coveredControls(*w);
                    const QString where =
                        QStringLiteral("%1 (%2 x %3), thumbnails %4, preview %5: ")
                            .arg(QLatin1String(s.what))
                            .arg(w->width())
                            .arg(w->height())
                            .arg(w->ieFolders->width())
                            .arg(w->iePreview->height());
                    QVERIFY2(covered.isEmpty(),
                             qPrintable(where + covered.join(QStringLiteral("; "))));
                }
            }
        }
        QVERIFY(w->minimumWidth() <= 683);
    }

    // The panels hold the longest texts they can get, whatever font the window is given.
    void statusPanelsHoldTheirLongestTexts_data() {
        QTest::addColumn<QFont>("font");
        QTest::newRow("designed") << QFont(QStringLiteral("MS Sans Serif"), 8);
        QTest::newRow("larger") << QFont(QStringLiteral("MS Sans Serif"), 14);
        QTest::newRow("large bold") << QFont(QStringLiteral("DejaVu Sans"), 18, QFont::Bold);
    }

    void statusPanelsHoldTheirLongestTexts() {
        QFETCH(QFont, font);
        auto w = makeWindow();
        w->setFont(font);
        QApplication::processEvents();
        const auto fits = [](QLabel* panel, const QString& text) {
            return panel->fontMetrics().horizontalAdvance(text) <=
                   panel->contentsRect().width() - 2 * panel->margin();
        };
        for (const QString& n : {QStringLiteral("65535"), QStringLiteral("88888"),
                                 QStringLiteral("44444"), QStringLiteral("00000")}) {
            const QString corner = QStringLiteral("Sel Point [%1, %1]").arg(n);
            const QString size = QStringLiteral("Sel Size %1 x %1").arg(n);
            QVERIFY2(fits(w->StatusPanel0, corner), qPrintable(corner));
            QVERIFY2(fits(w->StatusPanel1, size), qPrintable(size));
        }
        // never narrower than drawn
        QVERIFY(w->StatusPanel0->width() >= 120);
        QVERIFY(w->StatusPanel1->width() >= 50);

        // and the text a real selection puts there is shown whole
        storeHistory(pics, {pics}, 1);
        w = makeWindow();
        w->setFont(font);
        QApplication::processEvents();
        pick(*w, "a640x480.png");
        w->iePreview->select(600, 400, 640, 480);
        w->iePreviewSelectionChange();
        QCOMPARE(w->StatusPanel0->text(), QStringLiteral("Sel Point [600, 400]"));
        QVERIFY(fits(w->StatusPanel0, w->StatusPanel0->text()));
    }

    // The start picture is read from disk once, though the folder's first reading and the
    // window's first showing each load the current entry.
    void startPictureIsReadOnce() {
        // the program's folder, where a first start begins, has a picture as its first entry
        auto w = makeWindow(false);
        QStringList reads;
        w->LoadPictureFile = [&reads](const QString& name, QImage& picture, kv::TIOParams& params) {
            reads << QFileInfo(name).fileName();
            return kv::LoadPicture(name, picture, params);
        };
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(reads, QStringList{QStringLiteral("app.png")});
        QCOMPARE(w->iePreview->picture().size(), QSize(64, 48));
        QCOMPARE(w->iePreview->params().FileName, nativeJoin(appDir, "app.png"));
        QVERIFY(outputsEnabled(*w, false));

        // later loads read the file each time: it may have changed meanwhile
        writePicture(nativeJoin(appDir, "app.png"), coordinatePicture(32, 24));
        pick(*w, "app.png");
        QCOMPARE(reads.size(), 2);
        QCOMPARE(w->iePreview->picture().size(), QSize(32, 24));
    }

    // ---------------------------------------------------------------- selection

    void selectionFollowsTheAspectEntry_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("flip");
        QTest::addColumn<QString>("corner");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("fit");
        QTest::newRow("free hand") << "a640x480.png"
                                   << "Free hand" << false << ""
                                   << "" << false;
        QTest::newRow("square") << "a640x480.png"
                                << "1:1 Square" << false << "Sel Point [80, 0]"
                                << "Sel Size 480 x 480" << true;
        QTest::newRow("2:3 whole picture") << "b400x600.png"
                                           << "2:3" << false << "Sel Point [0, 0]"
                                           << "Sel Size 400 x 600" << true;
        QTest::newRow("16:9 from the INI") << "a640x480.png"
                                           << "16:9 wide" << false << "Sel Point [0, 60]"
                                           << "Sel Size 640 x 360" << true;
        QTest::newRow("fixed inside") << "a640x480.png"
                                      << "320x200" << false << "Sel Point [160, 140]"
                                      << "Sel Size 320 x 200" << false;
        QTest::newRow("fixed larger, clipped") << "c600x400.png"
                                               << "640x480" << false << "Sel Point [0, 0]"
                                               << "Sel Size 600 x 400" << false;
        QTest::newRow("1x1 picture") << "d1x1.png"
                                     << "1:1 Square" << false << ""
                                     << "" << true;
    }

    void selectionFollowsTheAspectEntry() {
        QFETCH(QString, picture);
        QFETCH(QString, entry);
        QFETCH(bool, flip);
        QFETCH(QString, corner);
        QFETCH(QString, size);
        QFETCH(bool, fit);
        writeText(nativeJoin(appDir, "Kestrum.ini"),
                  "[Other]\r\nAR1=9:9\r\n[ASPECT]\r\nAR2=640x480\r\nAR3=\r\nAR5=16:9 wide\r\n"
                  "AR7=320x200\r\nAR9=1:9\r\n");
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        QCOMPARE(w->ieFolders->folder(), pics);
        // folders come first: the start shows an empty preview
        QVERIFY(w->iePreview->isEmpty());
        QVERIFY(!w->btnCrop->isEnabled());
        QStringList items;
        for (int i = 0; i < w->cbAspect->count(); ++i)
            items << w->cbAspect->itemText(i);
        QCOMPARE(items.mid(9), QStringList({"-Custom-", "640x480", "16:9 wide", "320x200"}));

        pick(*w, picture);
        choose(*w, entry, flip);
        QCOMPARE(w->StatusPanel0->text(), corner);
        QCOMPARE(w->StatusPanel1->text(), size);
        QCOMPARE(w->btnCrop->isEnabled(), !corner.isEmpty());
        QCOMPARE(w->iePreview->hasSelection(), !corner.isEmpty());
        QCOMPARE(w->btnFit->isEnabled(), fit);
        QVERIFY(outputsEnabled(*w, false));
        const bool fixed = entry.contains(QLatin1Char('x'));
        QCOMPARE(w->iePreview->selectionColor2(), fixed ? QColor(255, 0, 0) : QColor(Qt::white));
        QCOMPARE(w->iePreview->mouseInteract(), kv::ImageView::MouseInteract::Select);
    }

    void flipTurnsThePhotoSelection() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        choose(*w, "4:6 Photo");
        QVERIFY(w->iePreview->hasSelection());
        QCOMPARE(w->iePreview->selTop(), 0);
        QCOMPARE(w->iePreview->selBottom(), 479);
        QVERIFY(qAbs(w->iePreview->selLeft() - 160) <= 1);
        w->chkFlip->click(); // the user's click re-reads the entry
        QCOMPARE(w->iePreview->selLeft(), 0);
        QCOMPARE(w->iePreview->selRight(), 639);
        QVERIFY(qAbs(w->iePreview->selTop() - 26) <= 1);
        QVERIFY(qAbs(w->iePreview->selBottom() - 452) <= 1);
    }

    void typedAspectTextIsNeverReadAsAnEntry_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("no entry's text") << "16:9";
        // the start of "4:5" and "4:6 Photo": the box must not show an entry it does not apply
        QTest::newRow("start of an entry") << "4";
    }

    void typedAspectTextIsNeverReadAsAnEntry() {
        QFETCH(QString, typed);
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        choose(*w, "1:1 Square");
        QVERIFY(w->iePreview->hasSelection());
        w->cbAspect->setFocus();
        w->cbAspect->lineEdit()->selectAll();
        QTest::keyClicks(w->cbAspect->lineEdit(), typed);
        QCOMPARE(w->cbAspect->currentText(), typed);
        QCOMPARE(w->cbAspect->currentIndex(), -1);
        QCOMPARE(w->FAspect, -1.0);
        QVERIFY(!w->iePreview->hasSelection());
        QVERIFY(!w->btnFit->isEnabled());
    }

    void folderEntryAndDamagedFileEmptyTheViewsSilently() {
        storeHistory(pics, {pics}, 1);
        writeText(nativeJoin(pics, "e-damaged.jpg"), "\xFF\xD8\xFF\xE0 not really a picture");
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        choose(*w, "1:1 Square");
        w->btnCropClick();
        QVERIFY(outputsEnabled(*w, true));
        w->FFileCounter = 5;
        pick(*w, "e-damaged.jpg");
        QVERIFY(w->iePreview->isEmpty());
        QVERIFY(w->ieFinalCrop->isEmpty());
        QVERIFY(outputsEnabled(*w, false));
        QVERIFY(!w->btnCrop->isEnabled());
        QCOMPARE(w->StatusPanel0->text(), QString());
        QCOMPARE(w->FFileCounter, 5);
        pick(*w, "sub");
        QVERIFY(w->iePreview->isEmpty());
        QVERIFY(boxes.errors.isEmpty());
        QVERIFY(boxes.messages.isEmpty());
    }

    // ---------------------------------------------------------------- crop, fit, turns

    void cropFitAndTurnsFillTheFinalView() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        choose(*w, "1:1 Square");
        w->btnCropClick();
        QCOMPARE(w->ieFinalCrop->picture().size(),
                 QSize(w->iePreview->selRight() - w->iePreview->selLeft() + 1, 480));
        QCOMPARE(w->ieFinalCrop->picture().pixelColor(0, 0),
                 w->iePreview->picture().pixelColor(w->iePreview->selLeft(), 0));
        QVERIFY(outputsEnabled(*w, true));

        // Fit pads with opaque white to the ratio; the preview is untouched
        choose(*w, "4:6 Photo");
        w->btnFitClick();
        const QImage fitted = w->ieFinalCrop->picture();
        QCOMPARE(fitted.size(), QSize(640, 960));
        QCOMPARE(fitted.pixelColor(5, 100), QColor(Qt::white));
        QCOMPARE(fitted.pixelColor(5, 240), w->iePreview->picture().pixelColor(5, 0));
        QCOMPARE(fitted.pixelColor(639, 959), QColor(Qt::white));
        QCOMPARE(w->iePreview->picture().size(), QSize(640, 480));
        QCOMPARE(w->ieFinalCrop->background(), QApplication::palette().color(QPalette::Button));

        // a left turn moves (x, y) to (y, W - 1 - x); a right one to (H - 1 - y, x)
        const QImage src = w->iePreview->picture();
        w->sbLeftClick();
        QImage turned = w->ieFinalCrop->picture();
        QCOMPARE(turned.size(), QSize(480, 640));
        QCOMPARE(turned.pixelColor(7, 640 - 1 - 3), src.pixelColor(3, 7));
        w->sbRightClick();
        turned = w->ieFinalCrop->picture();
        QCOMPARE(turned.pixelColor(480 - 1 - 7, 3), src.pixelColor(3, 7));

        // left, then Replace, then right gives the first picture back pixel for pixel
        w->sbLeftClick();
        w->btnReplaceClick();
        w->sbRightClick();
        QCOMPARE(w->ieFinalCrop->picture().convertToFormat(QImage::Format_RGB32),
                 src.convertToFormat(QImage::Format_RGB32));
    }

    void fitIsSkippedOutsideARatioAndGivesACopyForANegativeOne() {
        writeText(nativeJoin(appDir, "Kestrum.ini"), "[ASPECT]\r\nAR1=-4:3\r\nAR2=0:4\r\n");
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "c600x400.png");
        choose(*w, "Free hand");
        w->btnFitClick();
        QVERIFY(outputsEnabled(*w, false));
        for (const QString entry : {"-4:3", "0:4"}) {
            choose(*w, entry);
            QVERIFY(w->btnFit->isEnabled());
            QVERIFY(!w->iePreview->hasSelection());
            w->btnFitClick();
            QCOMPARE(w->ieFinalCrop->picture().size(), QSize(600, 400));
            QVERIFY(outputsEnabled(*w, true));
        }
    }

    // A Fit that finds no memory for the enlarged picture leaves the final view as it was, so
    // no output writes the bare preview as a picture the user never made.
    void fitWithoutMemoryLeavesTheFinalViewAsItWas() {
        writeText(nativeJoin(appDir, "Kestrum.ini"), "[ASPECT]\r\nAR1=1:1000000\r\n");
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        choose(*w, "1:1000000");
        QVERIFY(w->btnFit->isEnabled());
        const auto fitWithoutMemory = [&] {
            AddressSpaceCap cap(qint64(256) << 20);
            QVERIFY(cap.isSet());
            w->btnFit->click(); // through the handler's guard, as the user's click
        };

        // nothing in the final view yet: it stays empty and the outputs stay off
        fitWithoutMemory();
        QCOMPARE(boxes.errors.size(), 1);
        QVERIFY2(boxes.errors[0].startsWith(QStringLiteral("Not enough memory")),
                 qPrintable(boxes.errors[0]));
        QVERIFY(w->ieFinalCrop->isEmpty());
        QVERIFY(outputsEnabled(*w, false));

        // a turned picture in the final view stays there, and it is what Desktop writes
        w->sbLeftClick();
        const QImage turned = w->ieFinalCrop->picture();
        const QColor background = w->ieFinalCrop->background();
        fitWithoutMemory();
        QCOMPARE(boxes.errors.size(), 2);
        QCOMPARE(w->ieFinalCrop->picture(), turned);
        QCOMPARE(w->ieFinalCrop->background(), background);
        QVERIFY(outputsEnabled(*w, true));
        w->btnCropToDesktopClick();
        QCOMPARE(readBack(nativeJoin(desktop, "Kestrum_CR1.jpg")).size(), QSize(480, 640));
        QCOMPARE(w->iePreview->picture().size(), QSize(640, 480));
    }

    void turnKeepsAlphaAndFitMarginsAreOpaque() {
        QImage alpha(40, 20, QImage::Format_ARGB32);
        alpha.fill(QColor(10, 20, 30, 0));
        alpha.setPixelColor(0, 0, QColor(200, 0, 0, 128));
        writePicture(nativeJoin(pics, "alpha.png"), alpha);
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "alpha.png");
        w->sbRightClick();
        QVERIFY(w->ieFinalCrop->picture().hasAlphaChannel());
        QCOMPARE(w->ieFinalCrop->picture().pixelColor(19, 0).alpha(), 128);
        QCOMPARE(w->ieFinalCrop->picture().pixelColor(0, 0).alpha(), 0);
        choose(*w, "1:1 Square");
        w->btnFitClick();
        const QImage fitted = w->ieFinalCrop->picture();
        QCOMPARE(fitted.size(), QSize(40, 40));
        QCOMPARE(fitted.pixelColor(0, 0), QColor(255, 255, 255, 255));
        QCOMPARE(fitted.pixelColor(5, 15).alpha(), 0);
    }

    // A crop is written with the properties of the picture it was cut from, never with those
    // of an earlier picture that reached the final view: colour stays colour, and one photo's
    // metadata never goes into another's crop. The name proposal keeps following the final
    // view's file name.
    void cropIsWrittenWithTheJpegPropertiesOfItsOwnPicture() {
        QImage grey(80, 60, QImage::Format_Grayscale8);
        grey.fill(128);
        grey.setText(QStringLiteral("Description"), QStringLiteral("from-the-grey-photo"));
        QVERIFY(grey.save(nativeJoin(pics, "grey.jpg"), "JPEG"));
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "grey.jpg");
        w->sbLeftClick(); // the final view now holds the grey photo's properties
        pick(*w, "a640x480.png");
        choose(*w, "1:1 Square");
        w->btnCropClick();
        QCOMPARE(w->ieFinalCrop->params().FileName, nativeJoin(pics, "grey.jpg"));
        const QString out = QDir::toNativeSeparators(work->filePath(QStringLiteral("out")));
        QVERIFY(QDir().mkpath(out));
        dialogAnswers << nativeJoin(out, "crop.jpg");
        w->btnCropToFileClick();
        QCOMPARE(dialogCalls.last().proposed, nativeJoin(pics, "a640x480_CR1"));
        const QString written = nativeJoin(out, "crop.jpg");
        const QImage back = readBack(written);
        QVERIFY(!back.isNull());
        QVERIFY(!back.isGrayscale());
        QVERIFY(!fileHead(written, 1 << 20).contains("from-the-grey-photo"));

        // a crop of the grey photo itself stays grey and keeps its metadata
        pick(*w, "grey.jpg");
        w->btnCropClick();
        dialogAnswers << nativeJoin(out, "greycrop.jpg");
        w->btnCropToFileClick();
        const QString greyCrop = nativeJoin(out, "greycrop.jpg");
        QCOMPARE(readBack(greyCrop).format(), QImage::Format_Grayscale8);
        QVERIFY(fileHead(greyCrop, 1 << 20).contains("from-the-grey-photo"));
        QVERIFY(boxes.errors.isEmpty());
    }

    void cropOfOnePixelGivesAnEmptyFinalPictureWhoseOutputsDoNothing() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        w->iePreview->select(5, 5, 6, 6);
        w->iePreviewSelectionChange();
        QCOMPARE(w->StatusPanel1->text(), QStringLiteral("Sel Size 1 x 1"));
        w->btnCropClick();
        QVERIFY(w->ieFinalCrop->isEmpty());
        QVERIFY(outputsEnabled(*w, true));
        const QStringList before = QDir(pics).entryList(QDir::Files);
        w->btnCropToFileClick();
        w->btnCropToDesktopClick();
        w->btnCropToClipBdClick();
        w->btnReplaceClick();
        QCOMPARE(w->FFileCounter, 0);
        QCOMPARE(w->FDesktopCounter, 0);
        QVERIFY(dialogCalls.isEmpty());
        QVERIFY(QDir(desktop).entryList(QDir::Files).isEmpty());
        QVERIFY(!TMainFrm::ClipboardHasPicture());
        QCOMPARE(w->iePreview->picture().size(), QSize(640, 480));
        QCOMPARE(QDir(pics).entryList(QDir::Files), before);
    }

    // ---------------------------------------------------------------- outputs

    void saveToFileProposesNumberedNames() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "beach.jpg");
        choose(*w, "1:1 Square");
        w->btnCropClick();
        w->btnCropToFileClick(); // Cancel
        w->btnCropToFileClick(); // Cancel again: the number moves on
        QCOMPARE(dialogCalls.size(), 2);
        QCOMPARE(dialogCalls[0].initialDir, pics);
        QCOMPARE(dialogCalls[0].proposed, nativeJoin(pics, "beach_CR1"));
        QCOMPARE(dialogCalls[1].proposed, nativeJoin(pics, "beach_CR2"));

        pick(*w, "holiday.beach.png");
        w->btnCropClick();
        const QString out = QDir::toNativeSeparators(work->filePath(QStringLiteral("out")));
        QVERIFY(QDir().mkpath(out));
        dialogAnswers << nativeJoin(out, "a.jpg");
        w->btnCropToFileClick();
        QCOMPARE(dialogCalls[2].proposed, nativeJoin(pics, "holiday.beach_CR1"));
        const QString written = nativeJoin(out, "a.jpg");
        QCOMPARE(fileHead(written, 3), QByteArray("\xFF\xD8\xFF"));
        QCOMPARE(readBack(written).size(), w->ieFinalCrop->picture().size());
        QCOMPARE(w->ieFinalCrop->params().FileName, written);

        // Replace hands the written name to the preview and keeps the counter
        w->btnReplaceClick();
        QCOMPARE(w->FFileCounter, 1);
        w->btnCropClick();
        dialogAnswers << nativeJoin(out, "b.png");
        w->btnCropToFileClick();
        QCOMPARE(dialogCalls[3].proposed, nativeJoin(out, "a_CR2"));
        // any extension gets JPEG data
        QCOMPARE(fileHead(nativeJoin(out, "b.png"), 3), QByteArray("\xFF\xD8\xFF"));
        QVERIFY(boxes.errors.isEmpty());
    }

    void saveDialogAddsTheChosenTypesExtension() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow(true, true);
        pick(*w, "beach.jpg");
        w->sbRightClick();
        QString shownDir, shownName;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            shownDir = QDir::toNativeSeparators(dlg->directory().absolutePath());
            shownName =
                dlg->findChild<QLineEdit*>() ? dlg->findChild<QLineEdit*>()->text() : QString();
            QVERIFY(dlg->testOption(QFileDialog::DontConfirmOverwrite) == false);
            dlg->selectNameFilter(dlg->nameFilters().at(1)); // PNG
            emit dlg->filterSelected(dlg->nameFilters().at(1));
            static_cast<QDialog*>(dlg)->accept();
        });
        w->btnCropToFileClick();
        QCOMPARE(shownDir, pics);
        QCOMPARE(shownName, QStringLiteral("beach_CR1"));
        // no extension typed: the chosen type's first one is added; the data is JPEG all the same
        const QString written = nativeJoin(pics, "beach_CR1.png");
        QCOMPARE(fileHead(written, 3), QByteArray("\xFF\xD8\xFF"));
    }

    void saveToAnUncreatableFileShowsTheErrorAndWritesNothing() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        choose(*w, "1:1 Square");
        w->btnCropClick();
        // a "folder" that is a file: no user, not even root, can create a file below it
        const QString blocker = nativeJoin(work->path(), "blocker");
        writeText(blocker, "x");
        const QString target = nativeJoin(blocker, "out.jpg");
        dialogAnswers << target;
        w->btnCropToFile->click();
        QCOMPARE(boxes.errors.size(), 1);
        const QString prefix = QStringLiteral("Cannot create file \"%1\". ").arg(target);
        QVERIFY2(boxes.errors[0].startsWith(prefix), qPrintable(boxes.errors[0]));
        QVERIFY(boxes.errors[0].size() > prefix.size()); // the system's text follows
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(w->FFileCounter, 1);
    }

    void twoDesktopOutputsInOneRunAndNoOverwrite() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        choose(*w, "1:1 Square");
        w->btnCropClick();
        w->btnCropToDesktopClick();
        pick(*w, "b400x600.png"); // a new load does not restart the numbering
        w->sbLeftClick();
        w->btnCropToDesktopClick();
        QCOMPARE(readBack(nativeJoin(desktop, "Kestrum_CR1.jpg")).size(), QSize(480, 480));
        QCOMPARE(readBack(nativeJoin(desktop, "Kestrum_CR2.jpg")).size(), QSize(600, 400));
        QCOMPARE(w->FDesktopCounter, 2);

        // a file the user already has is never replaced: the number moves on past it
        writeText(nativeJoin(desktop, "KESTRUM_CR3.JPG"), "mine");
        w->btnCropToDesktopClick();
        QCOMPARE(fileHead(nativeJoin(desktop, "KESTRUM_CR3.JPG"), 4), QByteArray("mine"));
        QVERIFY(QFileInfo::exists(nativeJoin(desktop, "Kestrum_CR4.jpg")));
        QCOMPARE(w->FDesktopCounter, 4);
        QVERIFY(boxes.errors.isEmpty());
    }

    void desktopWithoutADesktopFolderShowsAnError() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        w->sbLeftClick();
        const QString moved = desktop + QStringLiteral(".away");
        QVERIFY(QDir().rename(desktop, moved));
        w->btnCropToDesktop->click();
        QVERIFY(QDir().rename(moved, desktop));
        QCOMPARE(boxes.errors.size(), 1);
        QVERIFY(boxes.errors[0].contains(QStringLiteral("desktop folder")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/Kestrum_CR1.jpg")));
    }

    void clipboardGetsTheWholeFinalPicture() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "c600x400.png");
        choose(*w, "1:1 Square");
        w->btnCropClick();
        w->btnCropToClipBdClick();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime && mime->hasImage());
        const QImage data = qvariant_cast<QImage>(mime->imageData());
        QCOMPARE(data.size(), QSize(400, 400));
        const QImage own = PictureMimeData::UnpackPicture(
            mime->data(QStringLiteral("application/x-kestrum-picture")));
        QCOMPARE(own.convertToFormat(QImage::Format_RGB32),
                 w->ieFinalCrop->picture().convertToFormat(QImage::Format_RGB32));
        // what another program pastes
        QImage png;
        QVERIFY(png.loadFromData(mime->data(QStringLiteral("image/png")), "PNG"));
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32),
                 w->ieFinalCrop->picture().convertToFormat(QImage::Format_RGB32));
    }

    // Our format as another of our windows puts it on the clipboard, alpha included; and data
    // under our name that is no picture of ours is passed over for the PNG beside it.
    void pasteReadsOurFormatFromAnotherProgram() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        QImage half(30, 20, QImage::Format_ARGB32);
        half.fill(QColor(200, 40, 40, 128));
        auto* mime = new QMimeData;
        mime->setData(PictureMimeData::PrivateFormat, PictureMimeData::PackPicture(half));
        QGuiApplication::clipboard()->setMimeData(mime);
        w->puPreviewPopup();
        QVERIFY(w->mnuPreviewPaste->isEnabled());
        w->mnuPreviewPasteClick();
        QCOMPARE(w->iePreview->picture().size(), QSize(30, 20));
        // the half-transparent red came with its alpha: the scratch JPEG has it blended onto
        // white, not the bare red
        const QColor c = w->iePreview->picture().pixelColor(15, 10);
        QVERIFY2(qAbs(c.red() - 227) < 8 && qAbs(c.green() - 147) < 8, qPrintable(c.name()));

        auto* junk = new QMimeData;
        junk->setData(PictureMimeData::PrivateFormat, QByteArray("not a picture"));
        QByteArray png;
        {
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            coordinatePicture(50, 40).save(&b, "PNG");
        }
        junk->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(junk);
        w->mnuPreviewPasteClick();
        QCOMPARE(w->iePreview->picture().size(), QSize(50, 40));
        QVERIFY(boxes.errors.isEmpty());
    }

    // The file shown in the preview goes away while the window shows its folder: the highlight
    // moves to the cell that takes its place, and the preview follows it as after a click there.
    void previewFollowsTheHighlightWhenItsFileGoesAway_data() {
        QTest::addColumn<bool>("rename");
        QTest::newRow("removed") << false;
        QTest::newRow("renamed") << true;
    }

    void previewFollowsTheHighlightWhenItsFileGoesAway() {
        QFETCH(bool, rename);
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        QListView* list = w->ieFolders->listView();
        const auto clickCell = [&](const QString& name) {
            const int row = rowOf(*w, name);
            QVERIFY2(row >= 0, qPrintable(name));
            const QRect cell = list->visualRect(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        };
        clickCell("b400x600.png");
        QCOMPARE(w->iePreview->picture().size(), QSize(400, 600));
        w->sbLeftClick();
        QVERIFY(outputsEnabled(*w, true));

        const QString shown = nativeJoin(pics, "b400x600.png");
        if (rename)
            QVERIFY(QFile::rename(shown, nativeJoin(pics, "zz.png")));
        else
            QVERIFY(QFile::remove(shown));
        // the next cell in the list, beach.jpg, takes the highlight and the preview
        QTRY_COMPARE(w->ieFolders->currentFileName(), nativeJoin(pics, "beach.jpg"));
        QCOMPARE(w->iePreview->picture().size(), QSize(300, 200));
        QCOMPARE(w->iePreview->params().FileName, nativeJoin(pics, "beach.jpg"));
        QVERIFY(w->ieFinalCrop->isEmpty());
        QVERIFY(outputsEnabled(*w, false));
        // a click on the highlighted cell shows what it already shows
        clickCell("beach.jpg");
        QCOMPARE(w->iePreview->params().FileName, nativeJoin(pics, "beach.jpg"));
        QVERIFY(boxes.errors.isEmpty());
    }

    // ---------------------------------------------------------------- drop and paste

    void dropTakesTheFirstPictureThroughTheScratchFile() {
        const QString other = QDir::toNativeSeparators(work->filePath(QStringLiteral("other")));
        QVERIFY(QDir().mkpath(other));
        writePicture(nativeJoin(other, "x.png"), coordinatePicture(120, 90));
        writePicture(nativeJoin(other, "y.png"), coordinatePicture(50, 50));
        writePicture(nativeJoin(other, "z.png"), coordinatePicture(60, 60));
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        w->sbLeftClick();
        bool accepted = false;
        Qt::DropAction action = Qt::IgnoreAction;
        dropOn(*w,
               {nativeJoin(other, "x.png"), nativeJoin(other, "y.png"), nativeJoin(other, "z.png")},
               Qt::CopyAction | Qt::MoveAction, &accepted, &action);
        QVERIFY(accepted);
        QCOMPARE(action, Qt::CopyAction);
        const QString scratch = nativeJoin(pics, "Kestrum.jpg");
        QCOMPARE(fileHead(scratch, 3), QByteArray("\xFF\xD8\xFF"));
        QCOMPARE(w->ieFolders->currentFileName(), scratch);
        QCOMPARE(w->iePreview->picture().size(), QSize(120, 90));
        QCOMPARE(w->iePreview->params().FileName, scratch);
        QVERIFY(w->ieFinalCrop->isEmpty());
        QVERIFY(outputsEnabled(*w, false));
        QVERIFY(QFileInfo::exists(nativeJoin(other, "x.png"))); // only read
        // the next proposal is built from the scratch file
        w->sbLeftClick();
        w->btnCropToFileClick();
        QCOMPARE(dialogCalls.last().proposed, nativeJoin(pics, "Kestrum_CR1"));
    }

    void dropOfAPictureNamedOutsideLatinOneIsTaken() {
        const QString file = nativeJoin(
            work->path(),
            QString::fromUtf8("\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE \xE5\x86\x99\xE7\x9C\x9F.png"));
        writePicture(file, coordinatePicture(70, 50));
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        bool accepted = false;
        dropOn(*w, {file}, Qt::CopyAction, &accepted);
        QVERIFY(accepted);
        QCOMPARE(w->iePreview->picture().size(), QSize(70, 50));
        QCOMPARE(w->iePreview->params().FileName, nativeJoin(pics, "Kestrum.jpg"));
    }

    void dropOfNoPictureChangesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("video") << "clip.avi" << QByteArray("RIFF....AVI LIST");
        QTest::newRow("mpeg") << "clip.MPEG" << QByteArray("\x00\x00\x01\xBA", 4);
        QTest::newRow("text") << "notes.txt" << QByteArray("hello");
        QTest::newRow("no extension") << "README" << QByteArray("hello");
        // a picture format no reader of the program knows
        QTest::newRow("pcx") << "scan.pcx"
                             << QByteArray("\x0A\x05\x01\x08\0\0\0\0\x03\0\x02\0", 12);
    }

    void dropOfNoPictureChangesNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString file = nativeJoin(work->path(), name);
        writeText(file, content);
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        choose(*w, "1:1 Square");
        bool accepted = true;
        dropOn(*w, {file}, Qt::CopyAction, &accepted);
        QVERIFY(!accepted);
        QCOMPARE(w->iePreview->picture().size(), QSize(640, 480));
        QVERIFY(w->iePreview->hasSelection());
        QVERIFY(!QFileInfo::exists(nativeJoin(pics, "Kestrum.jpg")));
        QVERIFY(boxes.errors.isEmpty());
    }

    void dropOfTheScratchFileItselfAndOfADamagedPicture() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        QGuiApplication::clipboard()->setImage(coordinatePicture(90, 70));
        w->mnuPreviewPasteClick();
        const QString scratch = nativeJoin(pics, "Kestrum.jpg");
        bool accepted = false;
        dropOn(*w, {scratch}, Qt::CopyAction, &accepted);
        QVERIFY(accepted);
        QCOMPARE(w->iePreview->params().FileName, scratch);
        QCOMPARE(w->iePreview->picture().size(), QSize(90, 70));

        // a damaged picture: the preview is left blank, the final view and outputs keep theirs
        w->sbLeftClick();
        const QString damaged = nativeJoin(work->path(), "damaged.png");
        writeText(damaged, "\x89PNG\r\n\x1a\n broken");
        dropOn(*w, {damaged}, Qt::CopyAction, &accepted);
        QVERIFY(!accepted);
        QVERIFY(w->iePreview->isEmpty());
        QCOMPARE(w->ieFinalCrop->picture().size(), QSize(70, 90));
        QVERIFY(outputsEnabled(*w, true));
        QVERIFY(boxes.errors.isEmpty());
    }

    void dropIsCopyOrLinkOnly() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        bool accepted = true;
        dropOn(*w, {nativeJoin(pics, "a640x480.png")}, Qt::MoveAction, &accepted);
        QVERIFY(!accepted);
        Qt::DropAction action = Qt::IgnoreAction;
        dropOn(*w, {nativeJoin(pics, "a640x480.png")}, Qt::LinkAction, &accepted, &action);
        QVERIFY(accepted);
        QCOMPARE(action, Qt::LinkAction);
    }

    void dropOfATransparentPngBlendsTheScratchOntoWhite() {
        QImage alpha(64, 64, QImage::Format_ARGB32);
        alpha.fill(Qt::transparent);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 32; ++x)
                alpha.setPixelColor(x, y, QColor(0, 0, 200, 255));
        const QString file = nativeJoin(work->path(), "see-through.png");
        writePicture(file, alpha);
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        bool accepted = false;
        dropOn(*w, {file}, Qt::CopyAction, &accepted);
        QVERIFY(accepted);
        const QImage scratch = readBack(nativeJoin(pics, "Kestrum.jpg"));
        QCOMPARE(scratch.size(), QSize(64, 64));
        const QColor right = scratch.pixelColor(56, 32);
        QVERIFY2(right.red() > 245 && right.green() > 245 && right.blue() > 245,
                 qPrintable(right.name()));
        QVERIFY(scratch.pixelColor(8, 32).blue() > 150);
        QVERIFY(!w->iePreview->picture().hasAlphaChannel() ||
                w->iePreview->picture().pixelColor(56, 32).alpha() == 255);
    }

    void failedScratchWriteEndsTheDropSilently() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        // a folder named like the scratch file stops the write
        QVERIFY(QDir().mkpath(nativeJoin(pics, "Kestrum.jpg")));
        bool accepted = true;
        dropOn(*w, {nativeJoin(pics, "c600x400.png")}, Qt::CopyAction, &accepted);
        QVERIFY(!accepted);
        QVERIFY(boxes.errors.isEmpty());
        QCOMPARE(w->iePreview->picture().size(), QSize(600, 400));
        QVERIFY(!w->iePreview->hasSelection());
    }

    // Files dragged from another program arrive where the window system delivers the drag: on
    // the list's viewport they are copied or moved into the shown folder, on the preview the
    // first is read (copied, never moved) into the scratch file.
    void dropsArriveOnTheListAndThePreview_data() {
        QTest::addColumn<bool>("onList");
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("reported");
        QTest::newRow("list, copy") << true << false << int(Qt::CopyAction);
        QTest::newRow("list, move") << true << true << int(Qt::MoveAction);
        QTest::newRow("preview, copy") << false << false << int(Qt::CopyAction);
        QTest::newRow("preview, move asked") << false << true << int(Qt::CopyAction);
    }

    void dropsArriveOnTheListAndThePreview() {
        QFETCH(bool, onList);
        QFETCH(bool, move);
        QFETCH(int, reported);
        const QString dragged = pictureToDrag();
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        QWidget* target = dropTarget(*w, onList);
        const kvtest::DropOutcome outcome =
            kvtest::deliverFileDrop(target, {dragged}, Qt::CopyAction | Qt::MoveAction,
                                    move ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY(outcome.entered);
        QCOMPARE(int(outcome.action), reported);
        const QString arrived = nativeJoin(pics, onList ? "x.png" : "Kestrum.jpg");
        QCOMPARE(readBack(arrived).size(), QSize(120, 90));
        QCOMPARE(QFileInfo::exists(dragged), !(onList && move));
        QVERIFY(rowOf(*w, QFileInfo(arrived).fileName()) >= 0);
        if (!onList) {
            QCOMPARE(w->ieFolders->currentFileName(), arrived);
            QCOMPARE(w->iePreview->params().FileName, arrived);
        }
        QVERIFY(boxes.errors.isEmpty());
    }

    // A drop that cannot be carried out is told to the dragging program as not performed, so
    // that it neither thinks the copy was made nor removes a file it thinks was moved. The
    // shown folder is kept from being written in ways that hold for every user, root included.
    void aDropThatFailsIsReportedNotPerformed_data() {
        QTest::addColumn<bool>("onList");
        QTest::addColumn<QString>("fault");
        QTest::newRow("preview, a file where the folder was") << false << "file for folder";
        QTest::newRow("preview, a folder where the scratch file goes")
            << false << "folder for scratch";
        QTest::newRow("list, a file where the folder was") << true << "file for folder";
    }

    void aDropThatFailsIsReportedNotPerformed() {
        QFETCH(bool, onList);
        QFETCH(QString, fault);
        const QString dragged = pictureToDrag();
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        if (fault == "file for folder") {
            QVERIFY(QDir(pics).removeRecursively());
            writeText(pics, "no longer a folder");
        } else {
            QVERIFY(QDir().mkpath(nativeJoin(pics, "Kestrum.jpg")));
        }
        QWidget* target = dropTarget(*w, onList);
        for (const bool move : {false, true}) {
            const kvtest::DropOutcome outcome =
                kvtest::deliverFileDrop(target, {dragged}, Qt::CopyAction | Qt::MoveAction,
                                        move ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY(outcome.entered);
            QCOMPARE(outcome.action, Qt::IgnoreAction);
            QVERIFY(QFileInfo(dragged).isFile());
        }
        QVERIFY(boxes.errors.isEmpty());
        if (!onList) { // the picture stays in the preview, without a selection
            QCOMPARE(w->iePreview->picture().size(), QSize(120, 90));
            QVERIFY(!w->iePreview->hasSelection());
        }
    }

    void pasteOfImageDataCreatesAndLoadsTheScratchFile() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        QGuiApplication::clipboard()->setImage(coordinatePicture(90, 70));
        w->puPreviewPopup();
        QVERIFY(w->mnuPreviewPaste->isEnabled());
        w->mnuPreviewPasteClick();
        const QString scratch = nativeJoin(pics, "Kestrum.jpg");
        QCOMPARE(readBack(scratch).size(), QSize(90, 70));
        QCOMPARE(w->ieFolders->currentFileName(), scratch);
        QCOMPARE(w->iePreview->picture().size(), QSize(90, 70));
        QCOMPARE(w->iePreview->params().FileName, scratch);
        QVERIFY(boxes.errors.isEmpty());
    }

    void failedScratchWriteOfAPasteReachesTheErrorBox() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        QVERIFY(QDir().mkpath(nativeJoin(pics, "Kestrum.jpg")));
        QGuiApplication::clipboard()->setImage(coordinatePicture(30, 20));
        w->mnuPreviewPaste->trigger();
        QCOMPARE(boxes.errors.size(), 1);
        QVERIFY2(
            boxes.errors[0].startsWith(
                QStringLiteral("Cannot create file \"%1\". ").arg(nativeJoin(pics, "Kestrum.jpg"))),
            qPrintable(boxes.errors[0]));
        QCOMPARE(w->iePreview->picture().size(), QSize(30, 20));
        QVERIFY(!w->iePreview->hasSelection());
    }

    // The properties of the picture shown before describe another file: a pasted picture is
    // written in colour and without that file's metadata.
    void pasteIsWrittenWithoutThePreviousFilesJpegProperties() {
        QImage grey(80, 60, QImage::Format_Grayscale8);
        grey.fill(128);
        grey.setText(QStringLiteral("Description"), QStringLiteral("from-the-grey-photo"));
        QVERIFY(grey.save(nativeJoin(pics, "grey.jpg"), "JPEG"));
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "grey.jpg");
        QCOMPARE(w->iePreview->params().JpegColorSpace, kv::JpegColorSpace::Grayscale);
        QVERIFY(!w->iePreview->params().JpegMarkers.isEmpty());
        QImage colour(90, 70, QImage::Format_RGB32);
        colour.fill(QColor(220, 30, 30));
        QGuiApplication::clipboard()->setImage(colour);
        w->mnuPreviewPasteClick();
        const QString scratch = nativeJoin(pics, "Kestrum.jpg");
        const QImage back = readBack(scratch);
        QCOMPARE(back.size(), QSize(90, 70));
        const QColor c = back.pixelColor(45, 35);
        QVERIFY2(c.red() > 180 && c.green() < 80 && c.blue() < 80, qPrintable(c.name()));
        QVERIFY(!fileHead(scratch, 1 << 20).contains("from-the-grey-photo"));
        QVERIFY(boxes.errors.isEmpty());
    }

    void pasteTakesOurOwnFormatFirst() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "c600x400.png");
        w->sbRightClick();
        w->btnCropToClipBdClick();
        w->mnuPreviewPasteClick();
        QCOMPARE(w->iePreview->picture().size(), QSize(400, 600));
    }

    void pasteIsDisabledForText() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
        w->puPreviewPopup();
        QVERIFY(!w->mnuPreviewPaste->isEnabled());
        w->mnuPreviewPasteClick();
        QVERIFY(!QFileInfo::exists(nativeJoin(pics, "Kestrum.jpg")));
    }

    void pasteAtASpecialLocationWritesNothingAndSaysWhy() {
        storeHistory(pics, {pics}, 1);
        auto w = makeWindow();
        pick(*w, "a640x480.png");
        w->ieFolders->setFolder(kv::FolderThumbView::DrivesFolder);
        QGuiApplication::clipboard()->setImage(coordinatePicture(30, 30));
        w->mnuPreviewPasteClick();
        QCOMPARE(boxes.messages.size(), 1);
        QVERIFY(boxes.errors.isEmpty());
        QVERIFY(!QFileInfo::exists(QStringLiteral("IEF_DRIVES_FOLDER")));
        bool accepted = true;
        dropOn(*w, {nativeJoin(pics, "a640x480.png")}, Qt::CopyAction, &accepted);
        QVERIFY(!accepted);
    }

    void aboutIsShownModally() {
        auto w = makeWindow();
        TAboutFrm about(w.get());
        w->AboutFrm = &about;
        int shown = 0;
        QTimer::singleShot(0, [&] {
            if (QApplication::activeModalWidget() == &about)
                ++shown;
            about.btnOk->click();
        });
        w->mnuAbout->trigger();
        QCOMPARE(shown, 1);
        QVERIFY(!about.isVisible());
    }

    // ---------------------------------------------------------------- folder history

    void historyIsReadRecordedAndStored() {
        const QString gone = nativeJoin(work->path(), "gone");
        const QString other = QDir::toNativeSeparators(work->filePath(QStringLiteral("other")));
        QVERIFY(QDir().mkpath(other));
        storeHistory(other + QDir::separator(), {gone, pics + QDir::separator(), other}, 3);
        auto w = makeWindow();
        QCOMPARE(w->ieFolders->folder(), other);
        QCOMPARE(w->comboMruPath->count(), 2);
        QCOMPARE(w->comboMruPath->itemText(0), pics);
        QCOMPARE(w->comboMruPath->currentIndex(), 1); // selected where it stands

        // a new folder goes on top and is selected
        const QString sub = nativeJoin(pics, "sub");
        w->ieFolders->setFolder(sub);
        QCOMPARE(w->comboMruPath->itemText(0), sub);
        QCOMPARE(w->comboMruPath->currentIndex(), 0);
        QCOMPARE(w->comboMruPath->count(), 3);

        // choosing an entry goes there
        w->comboMruPath->setCurrentIndex(1);
        w->comboMruPathChange();
        QCOMPARE(w->ieFolders->folder(), pics);
        QCOMPARE(w->comboMruPath->currentIndex(), 1);

        // a typed text that is no folder does nothing
        w->comboMruPath->setEditText(pics + QStringLiteral("/nothing-here"));
        w->comboMruPathChange();
        QCOMPARE(w->ieFolders->folder(), pics);

        w->comboMruPath->setCurrentIndex(1);
        w->close();
        QCOMPARE(storedText("LASTPATH"), pics);
        QCOMPARE(storedInteger("PATHCOUNT"), 3);
        QCOMPARE(storedText("PATH1"), sub);
        QCOMPARE(storedText("PATH2"), pics);
        QCOMPARE(storedText("PATH3"), other);
    }

    void typingIsActedOnAtEveryKeystroke() {
        auto w = makeWindow();
        QCOMPARE(w->ieFolders->folder(), appDir);
        w->comboMruPath->lineEdit()->selectAll();
        QTest::keyClicks(w->comboMruPath->lineEdit(), pics);
        QCOMPARE(w->ieFolders->folder(), pics);
        QCOMPARE(w->comboMruPath->itemText(0), pics);
        QCOMPARE(w->comboMruPath->currentIndex(), 0);
        QVERIFY(w->comboMruPath->findText(work->path()) >= 0); // passed through on the way
        // a text that names no folder changes nothing, and leaves no entry selected
        QTest::keyClicks(w->comboMruPath->lineEdit(), QStringLiteral("/zz"));
        QCOMPARE(w->ieFolders->folder(), pics);
        QCOMPARE(w->comboMruPath->currentIndex(), -1);
        w->close();
        QCOMPARE(storedText("LASTPATH"), QString());
    }

    // Typing the start of a path that a history entry continues: the box shows what was typed,
    // the view shows that folder, and every action then works on the folder on screen.
    void typedHistoryPrefixIsTheFolderEveryActionUses_data() {
        QTest::addColumn<QString>("action");
        for (const char* action : {"Explore", "F5", "Up", "Paste"})
            QTest::newRow(action) << QString::fromLatin1(action);
    }

    void typedHistoryPrefixIsTheFolderEveryActionUses() {
        QFETCH(QString, action);
        const QString sub = nativeJoin(pics, "sub");
        writePicture(nativeJoin(sub, "deeper.png"), coordinatePicture(40, 30));
        storeHistory(appDir, {sub, appDir}, 2);
        auto w = makeWindow();
        QStringList asked;
        w->ieFolders->setFolderChooser([&](QWidget*, const QString& start) {
            asked << start;
            return QString(); // Cancel
        });
        const auto boxNames = [&](const QString& folder) {
            return QDir::cleanPath(QDir::fromNativeSeparators(w->comboMruPath->currentText())) ==
                   QDir::cleanPath(QDir::fromNativeSeparators(folder));
        };
        QLineEdit* edit = w->comboMruPath->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, pics + QDir::separator());
        QCOMPARE(w->ieFolders->folder(), pics);
        QVERIFY2(boxNames(pics), qPrintable(w->comboMruPath->currentText()));
        QVERIFY(rowOf(*w, "a640x480.png") >= 0);

        if (action == "Explore") {
            QTest::mouseClick(w->btnGo, Qt::LeftButton);
            QCOMPARE(asked, QStringList({pics}));
            QCOMPARE(w->ieFolders->folder(), pics);
        } else if (action == "F5") {
            w->ieFolders->listView()->setFocus(Qt::MouseFocusReason);
            writePicture(nativeJoin(pics, "new.png"), coordinatePicture(20, 20));
            QTest::keyClick(w->ieFolders->listView(), Qt::Key_F5);
            QCOMPARE(w->ieFolders->folder(), pics);
            QVERIFY(rowOf(*w, "new.png") >= 0);
        } else if (action == "Up") {
            QTest::mouseClick(w->btnUp, Qt::LeftButton);
            QCOMPARE(w->ieFolders->folder(), QDir::toNativeSeparators(work->path()));
        } else {
            QTest::keyClick(edit, Qt::Key_Tab); // the user leaves the box
            QGuiApplication::clipboard()->setImage(coordinatePicture(90, 70));
            w->puPreviewPopup();
            w->mnuPreviewPaste->trigger();
            QCOMPARE(readBack(nativeJoin(pics, "Kestrum.jpg")).size(), QSize(90, 70));
            QVERIFY(!QFileInfo::exists(nativeJoin(sub, "Kestrum.jpg")));
            QCOMPARE(w->ieFolders->folder(), pics);
        }
        QVERIFY2(boxNames(w->ieFolders->folder()), qPrintable(w->comboMruPath->currentText()));
        QVERIFY(boxes.errors.isEmpty());
    }

    void exploreOpenAndUpChangeTheFolderAndRecordIt() {
        auto w = makeWindow();
        QStringList asked;
        QString answer = pics;
        w->ieFolders->setFolderChooser([&](QWidget*, const QString& start) {
            asked << start;
            return answer;
        });
        w->btnGo->click();
        QCOMPARE(asked, QStringList({appDir}));
        QCOMPARE(w->ieFolders->folder(), pics);
        QCOMPARE(w->comboMruPath->itemText(0), pics);
        answer.clear(); // Cancel changes nothing
        w->mnuOpen->trigger();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(w->ieFolders->folder(), pics);
        w->ieFolders->setFolder(nativeJoin(pics, "sub"));
        w->btnUp->click();
        QCOMPARE(w->ieFolders->folder(), pics);
        QCOMPARE(w->comboMruPath->currentIndex(), 1);
        QCOMPARE(w->comboMruPath->count(), 3);
    }

    void wasteBinThenCloseStoresAnEmptyHistory() {
        storeHistory(pics, {pics, appDir}, 2);
        auto w = makeWindow();
        w->sbTrashClick();
        QCOMPARE(w->comboMruPath->count(), 0);
        QCOMPARE(w->comboMruPath->currentText(), QString());
        QCOMPARE(storedText("LASTPATH"), QStringLiteral("<missing>"));
        QCOMPARE(storedText("PATH2"), QStringLiteral("<missing>"));
        QCOMPARE(w->ieFolders->folder(), pics);
        w->close();
        QCOMPARE(storedText("LASTPATH"), QString());
        QCOMPARE(storedInteger("PATHCOUNT"), 0);
        auto next = makeWindow();
        QCOMPARE(next->ieFolders->folder(), appDir);
    }

    void wrongTypeAtStartEndsCreationButTheWindowShows() {
        writeText(nativeJoin(appDir, "Kestrum.ini"), "[ASPECT]\r\nAR1=16:9 wide\r\n");
        {
            kv::Registry reg;
            QVERIFY(reg.OpenKey(HistoryKey(), true));
            reg.WriteInteger(QStringLiteral("PATHCOUNT"), 2);
            reg.WriteString(QStringLiteral("PATH1"), pics);
            reg.WriteInteger(QStringLiteral("PATH2"), 7);
            reg.CloseKey();
        }
        auto w = makeWindow();
        QCOMPARE(boxes.errors, QStringList({"Invalid data type for 'PATH2'"}));
        QVERIFY(w->isVisible());
        QCOMPARE(w->ieFolders->folder(), QString());
        QCOMPARE(w->comboMruPath->count(), 1); // read before the failure, kept
        QCOMPARE(w->cbAspect->count(), 9);
        QCOMPARE(w->cbAspect->currentIndex(), -1);
        QCOMPARE(w->FAspect, 0.0);
        QVERIFY(w->iePreview->isEmpty());
        QVERIFY(outputsEnabled(*w, false));
    }
};

int main(int argc, char* argv[]) {
    // Everything the window stores or looks up goes into a folder of the test's own.
    QTemporaryDir sandbox;
    g_sandbox = &sandbox;
    const QString config = sandbox.filePath(QStringLiteral("config"));
    QDir().mkpath(config);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    {
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        dirs.open(QIODevice::WriteOnly);
        dirs.write("XDG_DESKTOP_DIR=\"" + QFile::encodeName(sandbox.filePath("Desktop")) + "\"\n");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       sandbox.filePath(QStringLiteral("settings")));
    QApplication app(argc, argv);
    TestCropWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_crop_window.moc"
