// JPEG 2000 pictures in the folder view: each gets its thumbnail and its "w x h" line from the
// programs' own reader, large ones from a reduced resolution level.

#include "CraftedPictures.h"
#include "FolderThumbModel.h"
#include "FolderThumbView.h"
#include "ImagingFixtures.h"

#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

using kv::FolderThumbModel;
using kv::FolderThumbView;

class TestJpeg2000Thumbs : public QObject {
    Q_OBJECT
private slots:
    void everyJpeg2000NameGetsItsThumbnailAndSize() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        struct File {
            QString name;
            QByteArray bytes;
            QSize size;
        };
        // Red grows to the right, green downwards; the large one holds six resolution levels.
        const QList<File> files = {
            {"a.jp2", kvtest::makeJpeg2000(kvtest::gradientPicture(300, 200), true), {300, 200}},
            {"b.j2k", kvtest::makeJpeg2000(kvtest::gradientPicture(90, 160), false), {90, 160}},
            {"c.jpc", kvtest::makeJpeg2000(kvtest::gradientPicture(40, 30), false), {40, 30}},
            {"d.j2c",
             kvtest::jpeg2000Codestream(kvtest::gradientPicture(1600, 1200), 6),
             {1600, 1200}},
        };
        for (const File& f : files)
            QVERIFY(kvtest::writeAll(dir.filePath(f.name), f.bytes));

        FolderThumbView view;
        view.resize(320, 600);
        view.show();
        view.setFolder(dir.path());
        QCOMPARE(view.entryCount(), files.size());
        const QAbstractItemModel* model = view.listView()->model();
        for (int row = 0; row < files.size(); ++row) {
            const File& f = files[row];
            const QModelIndex index = model->index(row, 0);
            QCOMPARE(index.data().toString(), f.name);
            QTRY_COMPARE(index.data(FolderThumbModel::SizeTextRole).toString(),
                         QStringLiteral("%1 x %2").arg(f.size.width()).arg(f.size.height()));
            QTRY_VERIFY(!index.data(FolderThumbModel::ThumbnailRole).value<QImage>().isNull());
            const QImage thumb = index.data(FolderThumbModel::ThumbnailRole)
                                     .value<QImage>()
                                     .convertToFormat(QImage::Format_RGB32);
            QVERIFY2(thumb.width() <= 128 && thumb.height() <= 128, qPrintable(f.name));
            QCOMPARE(thumb.size(),
                     f.size.scaled(QSize(128, 128), Qt::KeepAspectRatio).boundedTo(f.size));
            const QRgb topLeft = thumb.pixel(0, 0);
            const QRgb bottomRight = thumb.pixel(thumb.width() - 1, thumb.height() - 1);
            QVERIFY2(qRed(topLeft) < 40 && qGreen(topLeft) < 40, qPrintable(f.name));
            QVERIFY2(qRed(bottomRight) > 215 && qGreen(bottomRight) > 215, qPrintable(f.name));
        }
    }
};

QTEST_MAIN(TestJpeg2000Thumbs)
#include "test_jpeg2000_thumbs.moc"
