// The folder thumbnail view as the crop window drives it: folders, special locations, the
// keys and mouse, folder watching, drops, and thumbnails with their picture sizes.

#include "DropEvents.h"
#include "FolderThumbModel.h"
#include "FolderThumbView.h"
#include "MessageBoxes.h"
#include "TestSupport.h"
#include "ThumbListView.h"
#include "kvUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QWheelEvent>
#include <QtTest>
#include <unistd.h>

#include <optional>

using kv::FolderThumbModel;
using kv::FolderThumbView;

namespace {

QString nat(const QString& p) {
    return QDir::toNativeSeparators(p);
}

void writePicture(const QString& path, int w, int h, const char* format = nullptr) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(40, 120, 200));
    QVERIFY2(img.save(path, format), qPrintable(path));
}

void writeText(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList entryNames(const FolderThumbView& v) {
    QStringList out;
    for (int i = 0; i < v.entryCount(); ++i)
        out << v.listView()->model()->index(i, 0).data().toString();
    return out;
}

} // namespace

class TestFolderThumbView : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QString m_desktop;
    kv::RecordingMessageBoxes m_boxes;
    QTemporaryDir* m_dir = nullptr;

    QString dir() const { return m_dir->path(); }
    // A folder of two sub-folders and three pictures of known sizes.
    void makeFixture() {
        QDir(dir()).mkdir("Trips");
        QDir(dir()).mkdir("archive");
        writePicture(dir() + "/b-photo.jpg", 64, 48, "JPEG");
        writePicture(dir() + "/A-scan.png", 40, 30, "PNG");
        writePicture(dir() + "/c-icon.bmp", 10, 20, "BMP");
    }
    std::unique_ptr<FolderThumbView> shownView(const QString& folder) {
        auto v = std::make_unique<FolderThumbView>();
        v->resize(320, 600);
        v->show();
        v->setFolder(folder);
        return v;
    }

private slots:
    void initTestCase() {
        // The desktop and every setting live in a folder of the test's own.
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
        QVERIFY(QDir(m_home.path()).mkpath("Desktop/Holiday"));
        writePicture(m_home.path() + "/Desktop/shot.png", 16, 16, "PNG");
        m_desktop = GetDesktopFolder();
        QCOMPARE(m_desktop, nat(m_home.path() + "/Desktop"));
        kv::setMessageBoxes(&m_boxes);
    }
    void cleanupTestCase() { kv::setMessageBoxes(nullptr); }
    void init() {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_boxes.errors.clear();
    }
    void cleanup() {
        delete m_dir;
        m_dir = nullptr;
    }

    void readsTheFolderWhenFirstShownThenFirstEntryIsCurrent() {
        makeFixture();
        FolderThumbView v;
        QSignalSpy changed(&v, &FolderThumbView::folderChanged);
        QSignalSpy selected(&v, &FolderThumbView::imageSelected);
        v.setFolder(dir() + "/");
        QCOMPARE(v.folder(), nat(dir()));
        QCOMPARE(changed.count(), 0);
        v.resize(320, 600);
        v.show();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(entryNames(v),
                 QStringList({"archive", "Trips", "A-scan.png", "b-photo.jpg", "c-icon.bmp"}));
        QCOMPARE(v.selectedIndex(), 0);
        QCOMPARE(v.currentFileName(), nat(dir() + "/archive"));
        QVERIFY(v.entryIsFolder(0));
        QCOMPARE(selected.count(), 0);
        // The same folder again, however written, is no change.
        v.setFolder(nat(dir()));
        v.setFolder(dir() + "//");
        QCOMPARE(changed.count(), 1);
    }

    void showsEachPicturesSizeUnderItsThumbnail() {
        makeFixture();
        auto v = shownView(dir());
        const QAbstractItemModel* m = v->listView()->model();
        const QStringList expected = {"", "", "40 x 30", "64 x 48", "10 x 20"};
        for (int row = 0; row < expected.size(); ++row) {
            QTRY_COMPARE(m->index(row, 0).data(FolderThumbModel::SizeTextRole).toString(),
                         expected[row]);
        }
        for (int row = 2; row < 5; ++row) {
            const QImage t = m->index(row, 0).data(FolderThumbModel::ThumbnailRole).value<QImage>();
            QVERIFY(!t.isNull());
            QVERIFY(t.width() <= 128 && t.height() <= 128);
        }
        // The cells are drawn: the selected first cell wears the selection colours.
        const QImage shot = v->grab().toImage();
        const QRect cell = v->listView()->visualRect(m->index(0, 0));
        QCOMPARE(QColor(shot.pixel(cell.center().x(), cell.top() + 6)), QColor(218, 234, 252));
    }

    void sizesComeBackWithTheFolder_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Up") << "up";
        QTest::newRow("history entry") << "folder";
        QTest::newRow("Explore") << "browse";
    }
    void sizesComeBackWithTheFolder() {
        QFETCH(QString, way);
        makeFixture();
        auto v = shownView(dir());
        const QAbstractItemModel* m = v->listView()->model();
        const QStringList expected = {"", "", "40 x 30", "64 x 48", "10 x 20"};
        auto sizes = [&] {
            QStringList out;
            for (int row = 0; row < m->rowCount(); ++row)
                out << m->index(row, 0).data(FolderThumbModel::SizeTextRole).toString();
            return out;
        };
        QTRY_COMPARE(sizes(), expected);
        QTRY_COMPARE(v->model()->pendingCount(), 0);

        v->setFolder(dir() + "/Trips");
        QCOMPARE(v->entryCount(), 0);
        if (way == "up") {
            v->goToParent();
        } else if (way == "folder") {
            v->setFolder(dir());
        } else {
            v->setFolderChooser([&](QWidget*, const QString&) { return nat(dir()); });
            v->browseForFolder();
        }
        QCOMPARE(v->folder(), nat(dir()));
        // The thumbnails are still cached, so nothing is read again: the sizes must be there
        // at once and stay there once the cells have been drawn.
        QCOMPARE(sizes(), expected);
        QSignalSpy ready(v->model(), &FolderThumbModel::thumbnailReady);
        v->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(v->model()->pendingCount(), 0);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(sizes(), expected);
    }

    void leavesOutHiddenFilesAndVideos() {
        writePicture(dir() + "/seen.jpg", 8, 8, "JPEG");
        writePicture(dir() + "/.hidden.jpg", 8, 8, "JPEG");
        for (const char* f :
             {"clip.avi", "clip.mpg", "clip.mpeg", "clip.mpe", "clip.wmv", "readme.txt"})
            writeText(dir() + "/" + f, "data");
        auto v = shownView(dir());
        QCOMPARE(entryNames(*v), QStringList({"seen.jpg"}));
    }

    void unreadableFolderGivesAnEmptyList_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
        QTest::newRow("no permission") << "noperm";
    }
    void unreadableFolderGivesAnEmptyList() {
        QFETCH(QString, kind);
        QString folder = dir() + "/x";
        if (kind == "file") {
            writeText(folder, "not a folder");
        } else if (kind == "noperm") {
            QDir(dir()).mkdir("x");
            writePicture(folder + "/p.jpg", 8, 8, "JPEG");
            QFile::setPermissions(folder, QFileDevice::Permissions());
            // The folder above stays open to pass through, so only x itself is closed.
            QFile::setPermissions(dir(), QFile::permissions(dir()) | QFileDevice::ExeOther);
        }
        FolderThumbView v;
        v.show();
        QSignalSpy changed(&v, &FolderThumbView::folderChanged);
        {
            // Root reads every folder: the view reads this one as an ordinary user, as the
            // program's users do.
            std::optional<kvtest::ActingAsOrdinaryUser> user;
            if (kind == "noperm") {
                user.emplace();
                QVERIFY(user->acting());
            }
            v.setFolder(folder);
        }
        QCOMPARE(changed.count(), 1);
        QCOMPARE(v.entryCount(), 0);
        QCOMPARE(v.selectedIndex(), -1);
        QCOMPARE(v.currentFileName(), QString());
        QVERIFY(m_boxes.errors.isEmpty());
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    }

    void selectsByFileNameRightAfterTheFileWasWritten() {
        writePicture(dir() + "/a.jpg", 8, 8, "JPEG");
        writePicture(dir() + "/z.jpg", 8, 8, "JPEG");
        auto v = shownView(dir());
        QSignalSpy selected(v.get(), &FolderThumbView::imageSelected);
        // Written and asked for at once: no event has run, the watcher has told nothing yet.
        writePicture(dir() + "/Kestrum.jpg", 8, 8, "JPEG");
        v->selectByFileName(nat(dir() + "/KESTRUM.JPG"));
        QCOMPARE(v->currentFileName(), nat(dir() + "/Kestrum.jpg"));
        QCOMPARE(v->selectedIndex(), 1);
        // Written again in place, as the next paste does: the cell follows the new picture.
        const QModelIndex cell = v->listView()->model()->index(1, 0);
        QTRY_COMPARE(cell.data(FolderThumbModel::SizeTextRole).toString(), QString("8 x 8"));
        QTest::qWait(20); // a new modification time, even on coarse file systems' clocks
        writePicture(dir() + "/Kestrum.jpg", 20, 10, "JPEG");
        v->selectByFileName(nat(dir() + "/Kestrum.jpg"));
        QCOMPARE(v->model()->entry(1).fileSize, QFileInfo(dir() + "/Kestrum.jpg").size());
        QTRY_COMPARE(cell.data(FolderThumbModel::SizeTextRole).toString(), QString("20 x 10"));
        // A name the folder does not hold makes the first entry current.
        v->selectByFileName(nat(dir() + "/nothere.jpg"));
        QCOMPARE(v->selectedIndex(), 0);
        QCOMPARE(selected.count(), 0);
        // With no entries nothing is selected.
        QTemporaryDir empty;
        v->setFolder(empty.path());
        v->selectByFileName(nat(empty.path() + "/a.jpg"));
        QCOMPARE(v->selectedIndex(), -1);
    }

    void f5KeepsTheCurrentEntryAndRaisesNoFolderChanged() {
        makeFixture();
        auto v = shownView(dir());
        v->setSelectedIndex(3);
        QCOMPARE(v->currentFileName(), nat(dir() + "/b-photo.jpg"));
        QSignalSpy changed(v.get(), &FolderThumbView::folderChanged);
        QSignalSpy selected(v.get(), &FolderThumbView::imageSelected);
        writePicture(dir() + "/0-first.jpg", 8, 8, "JPEG");
        QFile::remove(dir() + "/c-icon.bmp");
        v->listView()->setFocus();
        QTest::keyClick(v->listView(), Qt::Key_F5);
        QCOMPARE(entryNames(*v),
                 QStringList({"archive", "Trips", "0-first.jpg", "A-scan.png", "b-photo.jpg"}));
        QCOMPARE(v->currentFileName(), nat(dir() + "/b-photo.jpg"));
        QCOMPARE(v->selectedIndex(), 4);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(selected.count(), 0);
    }

    void rereadMergesNewNamesKeepingSelectionOrderAndThumbnails() {
        QDir(dir()).mkdir("m");
        for (const char* name : {"a0", "a2", "a4", "a6", "a8"})
            writePicture(dir() + "/" + name + ".png", 8, 8, "PNG");
        auto v = shownView(dir());
        const QAbstractItemModel* m = v->listView()->model();
        auto thumbOf = [&](const QString& name) {
            const int row = v->model()->rowOfPath(nat(dir() + "/" + name));
            return row < 0 ? QImage()
                           : m->index(row, 0).data(FolderThumbModel::ThumbnailRole).value<QImage>();
        };
        QTRY_COMPARE(v->model()->cachedCount(), 5);
        v->setSelectedIndex(3);
        QCOMPARE(v->currentFileName(), nat(dir() + "/a4.png"));
        const QPersistentModelIndex a6 = m->index(4, 0);
        const QPersistentModelIndex a2 = m->index(2, 0);

        QSignalSpy changed(v.get(), &FolderThumbView::folderChanged);
        QSignalSpy selected(v.get(), &FolderThumbView::imageSelected);
        QSignalSpy relaid(m, &QAbstractItemModel::layoutChanged);
        v->reread(); // nothing changed on disk: nothing to lay out again
        QCOMPARE(relaid.count(), 0);

        // New names before, between and after the shown ones; one file gone, one rewritten.
        for (const char* name : {"0", "a1", "a3", "a5", "a7", "a9"})
            writePicture(dir() + "/" + name + ".png", 8, 8, "PNG");
        QVERIFY(QFile::remove(dir() + "/a2.png"));
        writePicture(dir() + "/a8.png", 20, 10, "PNG");
        v->reread();

        QCOMPARE(entryNames(*v), QStringList({"m", "0.png", "a0.png", "a1.png", "a3.png", "a4.png",
                                              "a5.png", "a6.png", "a7.png", "a8.png", "a9.png"}));
        QCOMPARE(v->currentFileName(), nat(dir() + "/a4.png"));
        QCOMPARE(v->selectedIndex(), 5);
        QCOMPARE(v->listView()->currentIndex().row(), 5);
        QCOMPARE(a6.row(), 7);
        QCOMPARE(a6.data(FolderThumbModel::PathRole).toString(), nat(dir() + "/a6.png"));
        QVERIFY(!a2.isValid());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(selected.count(), 0);
        // The cells that stayed keep their thumbnails; the rewritten file's old one is gone and
        // its new picture is read.
        for (const char* name : {"a0.png", "a4.png", "a6.png"})
            QVERIFY2(!thumbOf(name).isNull(), name);
        QVERIFY(thumbOf("a8.png").isNull());
        const QModelIndex a8 = m->index(v->model()->rowOfPath(nat(dir() + "/a8.png")), 0);
        QTRY_COMPARE(a8.data(FolderThumbModel::SizeTextRole).toString(), QString("20 x 10"));
    }

    void desktopLocationBeginsWithTheDriveList() {
        auto v = shownView(FolderThumbView::DesktopFolder);
        QCOMPARE(v->folder(), QString("IEF_DESKTOP_FOLDER"));
        QCOMPARE(v->entryCount(), 3);
        QVERIFY(v->entryIsFolder(0));
        QCOMPARE(v->entryFileName(0), QString()); // the drive list is no file
        QCOMPARE(v->entryFileName(1), nat(m_desktop + "/Holiday"));
        QCOMPARE(v->entryFileName(2), nat(m_desktop + "/shot.png"));
        QCOMPARE(v->selectedIndex(), 0);
        QCOMPARE(v->currentFileName(), QString());

        // Enter on the first entry opens the drive list, which holds the root.
        QSignalSpy changed(v.get(), &FolderThumbView::folderChanged);
        v->listView()->setFocus();
        QTest::keyClick(v->listView(), Qt::Key_Return);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(v->folder(), QString("IEF_DRIVES_FOLDER"));
        QVERIFY(v->entryCount() >= 1);
        QStringList drives;
        for (int i = 0; i < v->entryCount(); ++i)
            drives << v->entryFileName(i);
        QVERIFY2(drives.contains(nat("/")), qPrintable(drives.join(", ")));
    }

    void goesUpByTheDesktopAndDriveListRules() {
        auto v = shownView(m_desktop + "/Holiday");
        QSignalSpy changed(v.get(), &FolderThumbView::folderChanged);
        v->goToParent(); // a folder whose parent is the desktop
        QCOMPARE(v->folder(), FolderThumbView::DesktopFolder);
        v->goToParent(); // nothing happens at the desktop
        QCOMPARE(v->folder(), FolderThumbView::DesktopFolder);
        QCOMPARE(changed.count(), 1);
        v->setFolder(nat("/"));
        QTest::keyClick(v->listView(), Qt::Key_Backspace); // a drive's root
        QCOMPARE(v->folder(), FolderThumbView::DrivesFolder);
        v->goToParent(); // the drive list
        QCOMPARE(v->folder(), FolderThumbView::DesktopFolder);
        // An ordinary folder goes to its parent.
        QDir(dir()).mkdir("inner");
        v->setFolder(dir() + "/inner");
        v->goToParent();
        QCOMPARE(v->folder(), nat(dir()));
    }

    void doubleClickOpensAFolderAndRightClickSelectsFirst() {
        makeFixture();
        auto v = shownView(dir());
        QSignalSpy changed(v.get(), &FolderThumbView::folderChanged);
        QSignalSpy selected(v.get(), &FolderThumbView::imageSelected);
        QListView* list = v->listView();
        const QAbstractItemModel* m = list->model();

        const QPoint onPicture = list->visualRect(m->index(3, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onPicture);
        QCOMPARE(v->selectedIndex(), 3);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toInt(), 3);
        // Files are not opened, neither by Enter nor by a double-click.
        QTest::keyClick(list, Qt::Key_Return);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onPicture);
        QCOMPARE(changed.count(), 0);

        const QPoint onTrips = list->visualRect(m->index(1, 0)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onTrips);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(v->folder(), nat(dir() + "/Trips"));
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(v->folder(), nat(dir()));
        QCOMPARE(changed.count(), 2);
    }

    void wheelScrollsAndAltWheelZooms() {
        for (int i = 0; i < 30; ++i)
            writePicture(dir() + QStringLiteral("/p%1.png").arg(i, 2, 10, QLatin1Char('0')), 8, 8,
                         "PNG");
        auto v = shownView(dir());
        QListView* list = v->listView();
        const QSize grid = list->gridSize();
        QCOMPARE(grid, QSize(138, 138)); // a 130 cell and a gap of 8
        auto wheel = [&](Qt::KeyboardModifiers mods, QPoint angle) {
            const QPointF at(50, 50);
            QWheelEvent ev(at, list->viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton,
                           mods, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(list->viewport(), &ev);
        };
        wheel(Qt::NoModifier, QPoint(0, -120));
        QVERIFY(list->verticalScrollBar()->value() > 0);
        QCOMPARE(list->gridSize(), grid);
        wheel(Qt::AltModifier, QPoint(0, 120));
        QVERIFY(list->gridSize().width() > grid.width());
        wheel(Qt::AltModifier, QPoint(-120, 0)); // Alt turns the wheel sideways on some systems
        wheel(Qt::AltModifier, QPoint(-120, 0));
        QVERIFY(list->gridSize().width() < grid.width());
    }

    void browsesWithTheChooserFromTheShownFolder() {
        makeFixture();
        auto v = shownView(dir());
        QStringList starts;
        QString answer = nat(dir() + "/Trips");
        v->setFolderChooser([&](QWidget* owner, const QString& start) {
            [&] { QCOMPARE(owner, static_cast<QWidget*>(v.get())); }();
            starts << start;
            return answer;
        });
        QSignalSpy changed(v.get(), &FolderThumbView::folderChanged);
        v->browseForFolder();
        QCOMPARE(v->folder(), answer);
        answer.clear(); // Cancel
        v->browseForFolder();
        QCOMPARE(v->folder(), nat(dir() + "/Trips"));
        QCOMPARE(changed.count(), 1);
        v->setFolder(FolderThumbView::DesktopFolder);
        v->browseForFolder();
        v->setFolder(FolderThumbView::DrivesFolder);
        v->browseForFolder();
        QCOMPARE(starts, QStringList({nat(dir()), nat(dir() + "/Trips"), m_desktop, QString()}));
    }

    void followsFilesAddedRemovedAndRenamed() {
        writePicture(dir() + "/b.jpg", 8, 8, "JPEG");
        writePicture(dir() + "/d.jpg", 8, 8, "JPEG");
        auto v = shownView(dir());
        v->setSelectedIndex(1);
        QSignalSpy changed(v.get(), &FolderThumbView::folderChanged);
        QSignalSpy selected(v.get(), &FolderThumbView::imageSelected);
        writePicture(dir() + "/a.jpg", 8, 8, "JPEG");
        QTRY_COMPARE(entryNames(*v), QStringList({"a.jpg", "b.jpg", "d.jpg"}));
        QFile::rename(dir() + "/b.jpg", dir() + "/c.jpg");
        QTRY_COMPARE(entryNames(*v), QStringList({"a.jpg", "c.jpg", "d.jpg"}));
        QFile::remove(dir() + "/a.jpg");
        QTRY_COMPARE(entryNames(*v), QStringList({"c.jpg", "d.jpg"}));
        QCOMPARE(v->currentFileName(), nat(dir() + "/d.jpg"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(selected.count(), 0);
    }

    void droppedFilesAreCopiedOrMovedButNeverOverwrite() {
        QTemporaryDir src;
        writePicture(src.path() + "/new.jpg", 8, 8, "JPEG");
        writePicture(src.path() + "/moved.jpg", 8, 8, "JPEG");
        writeText(src.path() + "/same.jpg", "dropped");
        writeText(dir() + "/same.jpg", "already here");
        auto v = shownView(dir());
        QWidget* viewport = v->listView()->viewport();
        const kvtest::DropOutcome copy =
            kvtest::deliverFileDrop(viewport, {src.path() + "/new.jpg", src.path() + "/same.jpg"},
                                    Qt::CopyAction | Qt::MoveAction);
        QCOMPARE(copy.action, Qt::CopyAction);
        QVERIFY(QFile::exists(dir() + "/new.jpg"));
        QVERIFY(QFile::exists(src.path() + "/new.jpg"));
        QFile here(dir() + "/same.jpg");
        QVERIFY(here.open(QIODevice::ReadOnly));
        QCOMPARE(here.readAll(), QByteArray("already here"));
        QCOMPARE(m_boxes.errors.size(), 1);
        QVERIFY(m_boxes.errors.first().contains("same.jpg"));
        QCOMPARE(entryNames(*v), QStringList({"new.jpg", "same.jpg"}));

        const kvtest::DropOutcome move =
            kvtest::deliverFileDrop(viewport, {src.path() + "/moved.jpg"},
                                    Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
        QCOMPARE(move.action, Qt::MoveAction);
        QVERIFY(QFile::exists(dir() + "/moved.jpg"));
        QVERIFY(!QFile::exists(src.path() + "/moved.jpg"));
        QCOMPARE(m_boxes.errors.size(), 1);
    }

    // What the dragging program is told: a source told "moved" removes its originals, so a
    // file that did not arrive must never be reported moved, nor a drop of nothing done.
    void aDropIsReportedAsWhatWasDone_data() {
        QTest::addColumn<QStringList>("dropped"); // names in the source folder
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("reported");
        QTest::addColumn<QStringList>("arrived");
        QTest::newRow("copy") << QStringList{"a.jpg", "b.png"} << false << int(Qt::CopyAction)
                              << QStringList{"a.jpg", "b.png"};
        QTest::newRow("move") << QStringList{"a.jpg", "b.png"} << true << int(Qt::MoveAction)
                              << QStringList{"a.jpg", "b.png"};
        QTest::newRow("move with one name taken") << QStringList{"a.jpg", "taken.jpg"} << true
                                                  << int(Qt::CopyAction) << QStringList{"a.jpg"};
        QTest::newRow("copy of nothing new")
            << QStringList{"taken.jpg"} << false << int(Qt::IgnoreAction) << QStringList{};
        QTest::newRow("move of nothing new")
            << QStringList{"taken.jpg"} << true << int(Qt::IgnoreAction) << QStringList{};
    }

    void aDropIsReportedAsWhatWasDone() {
        QFETCH(QStringList, dropped);
        QFETCH(bool, move);
        QFETCH(int, reported);
        QFETCH(QStringList, arrived);
        QTemporaryDir src;
        QStringList files;
        for (const QString& name : dropped) {
            writeText(src.path() + "/" + name, "from the other program");
            files << src.path() + "/" + name;
        }
        writeText(dir() + "/taken.jpg", "already here");
        auto v = shownView(dir());
        const kvtest::DropOutcome outcome = kvtest::deliverFileDrop(
            v->listView()->viewport(), files, Qt::CopyAction | Qt::MoveAction,
            move ? Qt::ShiftModifier : Qt::NoModifier);
        QVERIFY(outcome.entered);
        QCOMPARE(int(outcome.action), reported);
        for (const QString& name : dropped) {
            const bool here = arrived.contains(name);
            QVERIFY2(QFile::exists(dir() + "/" + name) == (here || name == "taken.jpg"),
                     qPrintable(name));
            // a file stays where it was unless it was moved here
            QCOMPARE(QFile::exists(src.path() + "/" + name), !(move && here));
        }
        QCOMPARE(m_boxes.errors.size(), arrived.size() == dropped.size() ? 0 : 1);
        m_boxes.errors.clear();
    }

    // A drop on the desktop or the drive list has no folder to go to.
    void aDropOnASpecialLocationIsNotPerformed() {
        QTemporaryDir src;
        writePicture(src.path() + "/a.jpg", 8, 8, "JPEG");
        auto v = shownView(FolderThumbView::DrivesFolder);
        const kvtest::DropOutcome outcome = kvtest::deliverFileDrop(
            v->listView()->viewport(), {src.path() + "/a.jpg"}, Qt::CopyAction | Qt::MoveAction);
        QCOMPARE(outcome.action, Qt::IgnoreAction);
        QVERIFY(QFile::exists(src.path() + "/a.jpg"));
    }

    void entriesAreDraggedOutAsFiles() {
        makeFixture();
        auto v = shownView(dir());
        FolderThumbModel* m = v->model();
        QCOMPARE(m->supportedDragActions(), Qt::CopyAction | Qt::MoveAction);
        std::unique_ptr<QMimeData> mime(m->mimeData({m->index(3)}));
        QVERIFY(mime);
        QCOMPARE(mime->urls(), QList<QUrl>({QUrl::fromLocalFile(dir() + "/b-photo.jpg")}));
        // The drive list and the drives are places, not files.
        v->setFolder(FolderThumbView::DesktopFolder);
        QVERIFY(!(m->flags(m->index(0)) & Qt::ItemIsDragEnabled));
        QVERIFY(!m->mimeData({m->index(0)}));
    }

    void theListTakesLocalFilesFromADropAndKnowsMoveFromCopy() {
        kv::ThumbListView list;
        list.resize(300, 300);
        QList<QPair<QStringList, Qt::DropAction>> taken;
        list.setDropTaker([&](const QStringList& files, Qt::DropAction action) {
            taken.append({files, action});
            return action;
        });
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile("/x/a.jpg"), QUrl("https://example.com/b.jpg"),
                      QUrl::fromLocalFile("/y/c.png")});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QDropEvent move(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
        QCOMPARE(taken.size(), 1);
        QCOMPARE(taken.at(0).first, QStringList({"/x/a.jpg", "/y/c.png"}));
        QCOMPARE(taken.at(0).second, Qt::MoveAction);
        QVERIFY(move.isAccepted());
        QCOMPARE(move.dropAction(), Qt::MoveAction);
        // Text without files is no drop for this view.
        QMimeData text;
        text.setText("hello");
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void tenThousandFilesListAtOnceAndOnlyVisibleCellsAreRead() {
        QByteArray jpeg;
        {
            writePicture(dir() + "/seed.tmp", 64, 48, "JPEG");
            QFile f(dir() + "/seed.tmp");
            QVERIFY(f.open(QIODevice::ReadOnly));
            jpeg = f.readAll();
            f.remove();
        }
        QTemporaryDir big;
        for (int i = 0; i < 10000; ++i)
            writeText(big.path() + QStringLiteral("/p%1.jpg").arg(i, 5, 10, QLatin1Char('0')),
                      jpeg);
        FolderThumbView v;
        v.resize(320, 600);
        v.show();
        QElapsedTimer clock;
        clock.start();
        v.setFolder(big.path());
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(v.entryCount(), 10000);
        QTRY_VERIFY(v.model()->cachedCount() > 0);
        QTRY_COMPARE(v.model()->pendingCount(), 0);
        // Only the cells on screen (two columns of a few rows) were read.
        QVERIFY2(v.model()->cachedCount() <= 20,
                 qPrintable(QString::number(v.model()->cachedCount())));
    }

    void aNewFolderDropsTheOldFoldersWork() {
        QTemporaryDir a, b;
        for (int i = 0; i < 40; ++i)
            writePicture(a.path() + QStringLiteral("/a%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                         1600, 1200, "JPEG");
        writePicture(b.path() + "/b.jpg", 16, 16, "JPEG");
        FolderThumbView v;
        v.resize(1200, 900);
        v.show();
        v.setFolder(a.path());
        QCoreApplication::processEvents(); // the cells are painted and ask for thumbnails
        QVERIFY(v.model()->pendingCount() > 0);
        const int gen = v.model()->generation();
        v.setFolder(b.path());
        QSignalSpy ready(v.model(), &FolderThumbModel::thumbnailReady);
        QCOMPARE(v.model()->generation(), gen + 1);
        QTRY_COMPARE(v.model()->pendingCount(), 0);
        QTRY_VERIFY(!v.listView()
                         ->model()
                         ->index(0, 0)
                         .data(FolderThumbModel::ThumbnailRole)
                         .value<QImage>()
                         .isNull());
        // Whatever arrived after the change belongs to the new folder's one entry.
        for (const auto& args : ready)
            QCOMPARE(args.at(0).toInt(), 0);
        QCOMPARE(v.model()->rowCount(), 1);
    }

    void goingBackToAFolderWhileItsThumbnailsAreMadeStillShowsThem() {
        // Into a sub-folder and straight back: the work started for the first showing is
        // dropped as stale, yet the cells it was for must not stay blank.
        QTemporaryDir a, b;
        const int n = 12;
        for (int i = 0; i < n; ++i)
            writePicture(a.path() + QStringLiteral("/a%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                         1600, 1200, "JPEG");
        FolderThumbView v;
        v.resize(1200, 900);
        v.show();
        v.setFolder(a.path());
        QCoreApplication::processEvents(); // the cells are painted and ask for thumbnails
        QVERIFY(v.model()->pendingCount() > 0);
        v.setFolder(b.path());
        v.setFolder(a.path());
        QTRY_COMPARE(v.model()->pendingCount(), 0);
        const auto thumbnails = [&] {
            int made = 0;
            for (int i = 0; i < v.entryCount(); ++i) {
                made += v.listView()
                                ->model()
                                ->index(i, 0)
                                .data(FolderThumbModel::ThumbnailRole)
                                .value<QImage>()
                                .isNull()
                            ? 0
                            : 1;
            }
            return made;
        };
        QTRY_COMPARE(thumbnails(), n);
    }

    void closingTheViewWhileThumbnailsAreMadeLeavesNoWorkBehind() {
        QTemporaryDir a;
        for (int i = 0; i < 20; ++i)
            writePicture(a.path() + QStringLiteral("/a%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                         1600, 1200, "JPEG");
        auto v = std::make_unique<FolderThumbView>();
        v->resize(1200, 900);
        v->show();
        v->setFolder(a.path());
        QCoreApplication::processEvents(); // the cells are painted and ask for thumbnails
        QVERIFY(v->model()->pendingCount() > 0);
        const QPointer<FolderThumbModel> model = v->model();
        v.reset();
        QVERIFY(model.isNull());
        // A result still on its way would reach the destroyed model here (seen under
        // AddressSanitizer).
        QTest::qWait(100);
    }
};

QTEST_MAIN(TestFolderThumbView)
#include "test_folderthumbview.moc"
