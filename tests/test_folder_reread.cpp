// Reading the shown folder again (F5, the folder watching) must leave the view as a fresh read
// of the folder would show it: the same rows in the same order, each picture's size and time
// as its file has them now, the sizes under the cells of the new pictures, and the current
// entry kept. The view reads a picture's size and time only once its cell is drawn, so the
// cases differ in which cells were drawn before the files changed.

#include "FolderThumbModel.h"
#include "FolderThumbView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

using kv::FolderEntry;
using kv::FolderThumbModel;
using kv::FolderThumbView;

namespace {

QString nat(const QString& p) {
    return QDir::toNativeSeparators(p);
}

bool writePicture(const QString& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(40 + w, 120, 200));
    return img.save(path, "JPEG");
}

QString pictureName(int i) {
    return QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
}

bool cellOnScreen(const FolderThumbView& v, int row) {
    const QRect r = v.listView()->visualRect(v.listView()->model()->index(row, 0));
    return r.isValid() && v.listView()->viewport()->rect().intersects(r);
}

// Waits until the cells on screen have their thumbnails (or were found unreadable).
void settle(FolderThumbView& v) {
    QCoreApplication::processEvents();
    v.listView()->viewport()->repaint();
    QTRY_COMPARE(v.model()->pendingCount(), 0);
}

enum Change {
    Nothing,
    DrawnPictureRewritten,
    DrawnPictureRewrittenAmongNewNames,
    UndrawnPictureRewritten,
    PictureRewrittenAfterItsCellScrolledAway,
    CurrentPictureRemoved,
    PictureBecameAFolder,
    PictureBecameALinkToAnother,
};

} // namespace

Q_DECLARE_METATYPE(Change)

class TestFolderReread : public QObject {
    Q_OBJECT
private slots:
    void rereadShowsWhatAFreshReadShows_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("changed");      // the file the change is about
        QTest::addColumn<QString>("currentAfter"); // the current entry after the re-read
        QTest::newRow("nothing changed") << Nothing << "p01.jpg"
                                         << "p02.jpg";
        QTest::newRow("a drawn picture rewritten, no row moves")
            << DrawnPictureRewritten << "p01.jpg"
            << "p02.jpg";
        QTest::newRow("a drawn picture rewritten, new names around it")
            << DrawnPictureRewrittenAmongNewNames << "p01.jpg"
            << "p02.jpg";
        QTest::newRow("a picture never drawn rewritten") << UndrawnPictureRewritten << "p27.jpg"
                                                         << "p02.jpg";
        QTest::newRow("a picture rewritten after its cell was scrolled away")
            << PictureRewrittenAfterItsCellScrolledAway << "p01.jpg"
            << "p02.jpg";
        QTest::newRow("the current picture removed") << CurrentPictureRemoved << "p03.jpg"
                                                     << "p03.jpg";
        QTest::newRow("a drawn picture became a folder") << PictureBecameAFolder << "p01.jpg"
                                                         << "p02.jpg";
        QTest::newRow("a drawn picture became a link to a larger one")
            << PictureBecameALinkToAnother << "p01.jpg"
            << "p02.jpg";
    }

    void rereadShowsWhatAFreshReadShows() {
        QFETCH(Change, change);
        QFETCH(QString, changed);
        QFETCH(QString, currentAfter);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString d = tmp.path();
        QVERIFY(QDir(d).mkdir("sub"));
        for (int i = 0; i < 30; ++i)
            QVERIFY(writePicture(d + "/" + pictureName(i), 8, 8));

        // Two columns of cells, the first few rows of pictures on screen.
        FolderThumbView v;
        v.resize(320, 600);
        v.show();
        v.setFolder(d);
        settle(v);
        v.setSelectedIndex(3);
        QCOMPARE(v.currentFileName(), nat(d + "/p02.jpg"));
        QVERIFY(cellOnScreen(v, 2));   // p01
        QVERIFY(!cellOnScreen(v, 28)); // p27
        if (change == PictureRewrittenAfterItsCellScrolledAway) {
            v.listView()->scrollToBottom();
            settle(v);
            QVERIFY(!cellOnScreen(v, 2));
        }

        const QString path = d + "/" + changed;
        const qint64 sizeBefore = QFileInfo(path).size();
        switch (change) {
        case Nothing:
            break;
        case DrawnPictureRewrittenAmongNewNames:
            for (const char* name : {"a.jpg", "p01a.jpg", "p015.jpg", "z.jpg"})
                QVERIFY(writePicture(d + "/" + name, 8, 8));
            Q_FALLTHROUGH();
        case DrawnPictureRewritten:
        case UndrawnPictureRewritten:
        case PictureRewrittenAfterItsCellScrolledAway:
            QVERIFY(writePicture(path, 20, 10));
            // A new size tells the file changed even where the clock is coarse.
            QVERIFY(QFileInfo(path).size() != sizeBefore);
            break;
        case CurrentPictureRemoved:
            QVERIFY(QFile::remove(d + "/p02.jpg"));
            break;
        case PictureBecameAFolder:
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir(d).mkdir(changed));
            break;
        case PictureBecameALinkToAnother:
            QVERIFY(writePicture(d + "/large.jpg", 40, 30));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(d + "/large.jpg", path));
            break;
        }
        v.reread();
        settle(v);

        FolderThumbView fresh;
        fresh.resize(320, 600);
        fresh.show();
        fresh.setFolder(d);
        settle(fresh);

        // The same rows in the same order.
        QCOMPARE(v.entryCount(), fresh.entryCount());
        FolderThumbModel* m = v.model();
        FolderThumbModel* f = fresh.model();
        for (int i = 0; i < v.entryCount(); ++i) {
            QCOMPARE(m->entry(i).path, f->entry(i).path);
            QCOMPARE(m->entry(i).name, f->entry(i).name);
            QCOMPARE(m->entry(i).kind, f->entry(i).kind);
        }
        QCOMPARE(v.currentFileName(), nat(d + "/" + currentAfter));

        // Every picture's size and time as its file has them now, whether or not its cell
        // was drawn (asking for a thumbnail makes the model look at the file if it has not).
        for (int i = 0; i < v.entryCount(); ++i) {
            if (m->entry(i).kind != FolderEntry::Picture)
                continue;
            m->index(i).data(FolderThumbModel::ThumbnailRole);
            f->index(i).data(FolderThumbModel::ThumbnailRole);
            const QFileInfo info(m->entry(i).path);
            QCOMPARE(m->entry(i).fileSize, info.size());
            QCOMPARE(m->entry(i).modified, f->entry(i).modified);
            QCOMPARE(m->entry(i).modified, info.lastModified());
        }

        // The cells around the changed file show its picture's size as it is now.
        const int row = m->rowOfPath(nat(path));
        QVERIFY(row >= 0);
        v.listView()->scrollTo(m->index(row));
        settle(v);
        QVERIFY(cellOnScreen(v, row));
        int checked = 0;
        for (int i = 0; i < v.entryCount(); ++i) {
            if (!cellOnScreen(v, i) || m->entry(i).kind != FolderEntry::Picture)
                continue;
            const QSize s = QImageReader(m->entry(i).path).size();
            const QString expected = QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
            QTRY_COMPARE(m->index(i).data(FolderThumbModel::SizeTextRole).toString(), expected);
            ++checked;
        }
        QVERIFY(checked > 0);
    }

    // The merge walks the shown rows beside the new ones while both are in display order and
    // looks paths up otherwise; either way every shown row must follow its file.
    void everyShownRowFollowsItsFileWhateverTheOrder_data() {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("listed");
        const QStringList sorted = {"a.jpg", "b.jpg", "d.jpg", "f.jpg", "h.jpg"};
        const QStringList grown = {"a.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.jpg"};
        QTest::newRow("both in order") << sorted << grown;
        QTest::newRow("shown out of order")
            << QStringList{"h.jpg", "a.jpg", "f.jpg", "b.jpg", "d.jpg"} << grown;
        QTest::newRow("listed out of order half way")
            << sorted << QStringList{"a.jpg", "c.jpg", "h.jpg", "d.jpg", "g.jpg", "f.jpg"};
        QTest::newRow("both out of order") << QStringList{"d.jpg", "a.jpg", "h.jpg", "b.jpg"}
                                           << QStringList{"h.jpg", "c.jpg", "a.jpg", "d.jpg"};
        QTest::newRow("a folder of a picture's name")
            << sorted << QStringList{"d.jpg", "a.jpg", "f.jpg", "h.jpg"};
    }

    void everyShownRowFollowsItsFileWhateverTheOrder() {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, listed);
        const auto entriesOf = [](const QStringList& names, bool firstIsFolder) {
            QVector<FolderEntry> v;
            for (const QString& name : names) {
                FolderEntry e;
                e.kind = firstIsFolder && v.isEmpty() ? FolderEntry::Folder : FolderEntry::Picture;
                e.name = name;
                e.path = nat("/pictures/" + name);
                v.push_back(e);
            }
            return v;
        };
        const bool folderFirst = QByteArray(QTest::currentDataTag()).startsWith("a folder");
        FolderThumbModel m;
        m.resetEntries(entriesOf(shown, false));
        QList<QPersistentModelIndex> held;
        for (int i = 0; i < m.rowCount(); ++i)
            held << QPersistentModelIndex(m.index(i));
        const QVector<FolderEntry> next = entriesOf(listed, folderFirst);
        m.updateEntries(next);
        QCOMPARE(m.rowCount(), int(next.size()));
        for (int i = 0; i < next.size(); ++i) {
            QCOMPARE(m.entry(i).path, next.at(i).path);
            QCOMPARE(m.rowOfPath(next.at(i).path), i);
        }
        for (int k = 0; k < shown.size(); ++k) {
            const QString path = nat("/pictures/" + shown.at(k));
            const int now = m.rowOfPath(path);
            // A picture that became a folder is another entry: its row does not carry over.
            const bool stays = now >= 0 && m.entry(now).kind == FolderEntry::Picture;
            QCOMPARE(held.at(k).isValid(), stays);
            if (stays)
                QCOMPARE(held.at(k).row(), now);
        }
    }
};

QTEST_MAIN(TestFolderReread)
#include "test_folder_reread.moc"
