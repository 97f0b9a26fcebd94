// The folder view as the user sees it: a phone photo stored turned shows upright, and the size
// under it is the size it shows at.

#include "ExifFixtures.h"
#include "FolderThumbModel.h"
#include "FolderThumbView.h"
#include "ImagingFixtures.h"

#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

#include <jpeglib.h>

using namespace kvtest;

class TestOrientedFolderView : public QObject {
    Q_OBJECT

private slots:
    void phonePhotoShowsUprightWithItsShownSize() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Stored a quarter turn left, as a phone held upright stores it: 64 x 48 in the file.
        ExifFields fields;
        fields.orientation = 6;
        fields.recordedSize = QSize(64, 48);
        QVERIFY(writeAll(dir.filePath(QStringLiteral("phone.jpg")),
                         makeJpeg(cornerPicture(64, 48), JCS_YCbCr, false,
                                  {{JPEG_APP0 + 1, exifSegment(fields)}})));

        kv::FolderThumbView view;
        view.resize(320, 600);
        view.show();
        view.setFolder(dir.path());
        const QModelIndex cell = view.listView()->model()->index(0, 0);
        QTRY_COMPARE(cell.data(kv::FolderThumbModel::SizeTextRole).toString(),
                     QStringLiteral("48 x 64"));
        QTRY_VERIFY(!cell.data(kv::FolderThumbModel::ThumbnailRole).value<QImage>().isNull());
        const QImage thumb = cell.data(kv::FolderThumbModel::ThumbnailRole).value<QImage>();
        QCOMPARE(thumb.size(), QSize(48, 64));
        // The stored bottom-left corner shows top-left, as every other viewer shows it.
        QVERIFY(cornersMatch(
            thumb, {{kCornerColours[2], kCornerColours[0], kCornerColours[3], kCornerColours[1]}}));
    }
};

QTEST_MAIN(TestOrientedFolderView)
#include "test_oriented_folder_view.moc"
