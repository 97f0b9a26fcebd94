// Pictures whose file says how they are to be turned for showing: loaded, thumbnailed and
// written again the way they are shown.

#include "ExifFixtures.h"
#include "ImagingFixtures.h"
#include "PictureIO.h"
#include "ThumbnailMaker.h"

#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTransform>
#include <gtest/gtest.h>

#include <functional>
#include <jpeglib.h>

using namespace kvtest;

namespace {

constexpr int kStoredWidth = 48, kStoredHeight = 32;

struct OrientationCase {
    int orientation;
    bool bigEndian;
    bool progressive;
    int corner[4]; // which stored corner shows top-left, top-right, bottom-left, bottom-right
    int orientationType = 3; // how the tag is stored: 3 SHORT, 4 LONG
};

// Stored corners are 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; the table gives
// where each lands as the TIFF Orientation values define it.
const OrientationCase kCases[] = {
    {1, false, false, {0, 1, 2, 3}}, //
    {2, false, false, {1, 0, 3, 2}}, // mirrored left to right
    {3, false, false, {3, 2, 1, 0}}, // half turn
    {4, false, false, {2, 3, 0, 1}}, // mirrored top to bottom
    {5, false, false, {0, 2, 1, 3}}, // transposed
    {6, false, false, {2, 0, 3, 1}}, // stored a quarter turn left: shown turned right
    {7, false, false, {3, 1, 2, 0}}, // transversed
    {8, false, false, {1, 3, 0, 2}}, // stored a quarter turn right: shown turned left
    {6, true, true, {2, 0, 3, 1}},   // Motorola byte order, progressive
    {8, true, false, {1, 3, 0, 2}},
    // A LONG entry: in Motorola order its value lies in other bytes than a SHORT's, and the
    // written file must hold a SHORT of count 1 in its place.
    {6, false, false, {2, 0, 3, 1}, 4},
    {6, true, false, {2, 0, 3, 1}, 4},
    {8, false, false, {1, 3, 0, 2}, 4},
};

void PrintTo(const OrientationCase& c, std::ostream* os) {
    *os << "orientation " << c.orientation;
}

std::string caseName(const ::testing::TestParamInfo<OrientationCase>& info) {
    const OrientationCase& c = info.param;
    return "Orientation" + std::to_string(c.orientation) + (c.bigEndian ? "Motorola" : "Intel") +
           (c.progressive ? "Progressive" : "") + (c.orientationType == 4 ? "Long" : "");
}

QSize shownSize(int orientation) {
    return orientation >= 5 ? QSize(kStoredHeight, kStoredWidth)
                            : QSize(kStoredWidth, kStoredHeight);
}

Corners expectedCorners(const OrientationCase& c) {
    return {{kCornerColours[c.corner[0]], kCornerColours[c.corner[1]], kCornerColours[c.corner[2]],
             kCornerColours[c.corner[3]]}};
}

// The segment as the camera wrote it.
ExifFields fieldsOf(const OrientationCase& c) {
    ExifFields f;
    f.orientation = c.orientation;
    f.orientationType = c.orientationType;
    f.bigEndian = c.bigEndian;
    f.recordedSize = QSize(kStoredWidth, kStoredHeight);
    return f;
}

// The segment as it is written again beside the picture turned upright: the tag says so, as a
// SHORT, and the recorded size is the size shown.
ExifFields writtenFieldsOf(const OrientationCase& c) {
    ExifFields f = fieldsOf(c);
    f.orientation = 1;
    f.orientationType = 3;
    f.recordedSize = shownSize(c.orientation);
    return f;
}

const kv::JpegMarker kXmp{JPEG_APP0 + 1,
                          QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41)};
const kv::JpegMarker kComment{JPEG_COM, QByteArray("kept as it is")};

// A camera-like file: the stored pixels, its EXIF segment, an XMP packet and a comment.
QString writeOrientedJpeg(const QString& dir, const OrientationCase& c) {
    const QString path = dir + QStringLiteral("/oriented.jpg");
    const QList<kv::JpegMarker> markers{{JPEG_APP0 + 1, exifSegment(fieldsOf(c))}, kXmp, kComment};
    writeAll(path, makeJpeg(cornerPicture(kStoredWidth, kStoredHeight), JCS_YCbCr, c.progressive,
                            markers));
    return path;
}

class OrientedJpeg : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(OrientedJpeg, LoadsTurnedTheWayItIsShown) {
    const OrientationCase c = GetParam();
    QTemporaryDir dir;
    const QString path = writeOrientedJpeg(dir.path(), c);
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    EXPECT_EQ(image.size(), shownSize(c.orientation));
    EXPECT_TRUE(cornersMatch(image, expectedCorners(c)));
    // The properties still describe the file as read; only a write says "upright".
    int tag = -1;
    for (const kv::JpegMarker& m : params.JpegMarkers) {
        if (m.code == JPEG_APP0 + 1 && orientationTagOf(m.data) >= 0)
            tag = orientationTagOf(m.data);
    }
    EXPECT_EQ(tag, c.orientation);
}

TEST_P(OrientedJpeg, ThumbnailAndSizeLineShowItTurned) {
    const OrientationCase c = GetParam();
    QTemporaryDir dir;
    const QString path = writeOrientedJpeg(dir.path(), c);
    const kv::Thumbnail t = kv::MakeThumbnail(path, QSize(128, 128));
    EXPECT_EQ(t.pictureSize, shownSize(c.orientation));
    EXPECT_EQ(kv::ReadPictureSize(path), shownSize(c.orientation));
    EXPECT_EQ(t.image.size(), shownSize(c.orientation));
    EXPECT_TRUE(cornersMatch(t.image, expectedCorners(c)));
}

TEST_P(OrientedJpeg, WrittenFileSaysUprightAndHoldsThePixelsAsShown) {
    const OrientationCase c = GetParam();
    QTemporaryDir dir;
    const QString path = writeOrientedJpeg(dir.path(), c);
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    const QString out = dir.path() + QStringLiteral("/written.jpg");
    kv::WriteJpegFile(image, params, out);

    const JpegHeader h = inspectJpeg(readAll(out));
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.progressive, c.progressive);
    QList<kv::JpegMarker> kept;
    for (const kv::JpegMarker& m : h.markers) {
        if (m.code != JPEG_APP0) // the JFIF segment is the encoder's own
            kept.append(m);
    }
    // Only the orientation and the recorded size changed; every other byte of every kept segment
    // is as read.
    const QList<kv::JpegMarker> expected{
        {JPEG_APP0 + 1, exifSegment(writtenFieldsOf(c))}, kXmp, kComment};
    EXPECT_EQ(kept, expected);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(orientationTagOf(kept.first().data), 1);

    QImage back;
    kv::TIOParams read;
    ASSERT_TRUE(kv::LoadPicture(out, back, read));
    EXPECT_EQ(back.size(), shownSize(c.orientation));
    EXPECT_TRUE(cornersMatch(back, expectedCorners(c)));
}

INSTANTIATE_TEST_SUITE_P(AllOrientations, OrientedJpeg, ::testing::ValuesIn(kCases), caseName);

// ---------------------------------------------------------------- written over after an edit

// A camera's XMP packet recording the orientation both ways XMP allows, and the pixel size.
QByteArray xmpPacket(int orientation, const QSize& size) {
    return QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
           QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><rdf:Description "
                          "tiff:Orientation=\"%1\" exif:PixelXDimension=\"%2\"\n"
                          " exif:PixelYDimension = '%3'><tiff:Orientation>%1</tiff:Orientation>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta>")
               .arg(orientation)
               .arg(size.width())
               .arg(size.height())
               .toUtf8();
}

struct EditCase {
    const char* name;
    QSize stored;                              // the camera's picture
    int orientation;                           // every orientation record of the camera's file
    std::function<QImage(const QImage&)> edit; // what the user made of the picture as shown
    QSize written;
    int corner[4];     // the stored corners that end up in the written picture's corners
    bool roomForThumb; // false: the segment is too full for a new thumbnail
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

const EditCase kEdits[] = {
    {"SquareTurnedAQuarter",
     {48, 48},
     1,
     [](const QImage& p) { return p.transformed(QTransform().rotate(90)); },
     {48, 48},
     {2, 0, 3, 1},
     true},
    // the top-left quarter has the picture's own shape: only the pixels tell the crop
    {"CroppedToItsOwnShape",
     {64, 48},
     1,
     [](const QImage& p) { return p.copy(0, 0, 32, 24); },
     {32, 24},
     {0, 0, 0, 0},
     true},
    {"UpsideDownSourceWrittenAsShown",
     {64, 48},
     3,
     [](const QImage& p) { return p; },
     {64, 48},
     {3, 2, 1, 0},
     true},
    {"TurnedSourceInAFullSegment",
     {64, 48},
     6,
     [](const QImage& p) { return p; },
     {48, 64},
     {2, 0, 3, 1},
     false},
};

class WrittenAfterAnEdit : public ::testing::TestWithParam<EditCase> {};

// Whatever the camera recorded of its picture, the written file's records describe the written
// picture: its size, a thumbnail that shows it (or none), and no record that turns it again.
TEST_P(WrittenAfterAnEdit, RecordsDescribeTheWrittenPicture) {
    const EditCase& c = GetParam();
    QTemporaryDir dir;
    const QImage stored = cornerPicture(c.stored.width(), c.stored.height());
    // The camera's thumbnail of the picture as it stored it; small, so that in the full segment
    // a new one cannot take its place.
    const QByteArray oldThumb = makeJpeg(
        stored.scaled(c.roomForThumb ? stored.size() / 2 : QSize(16, 16)), JCS_YCbCr, false, {});
    ExifFields fields;
    fields.orientation = fields.secondOrientation = fields.thumbnailOrientation = c.orientation;
    fields.recordedSize = c.stored;
    fields.thumbnail = oldThumb;
    if (!c.roomForThumb)
        fields.padding = 65533 - int(exifSegment(fields).size()) - 8;
    const QString path = dir.path() + QStringLiteral("/camera.jpg");
    writeAll(path, makeJpeg(stored, JCS_YCbCr, false,
                            {{JPEG_APP0 + 1, exifSegment(fields)},
                             {JPEG_APP0 + 1, xmpPacket(c.orientation, c.stored)}}));

    QImage shown;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, shown, params));
    const QString out = dir.path() + QStringLiteral("/written.jpg");
    kv::WriteJpegFile(c.edit(shown), params, out);

    const QByteArray file = readAll(out);
    const JpegHeader h = inspectJpeg(file);
    ASSERT_TRUE(h.ok);
    QByteArray exif, xmp;
    for (const kv::JpegMarker& m : h.markers) {
        if (m.code == JPEG_APP0 + 1 && m.data.startsWith("Exif"))
            exif = m.data;
        else if (m.code == JPEG_APP0 + 1)
            xmp = m.data;
    }
    const ExifRecords r = exifRecordsOf(exif);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.recordedSize, c.written);
    // both of the first directory, and the thumbnail's own while there is a thumbnail
    EXPECT_EQ(r.orientations, c.roomForThumb ? QList<int>({1, 1, 1}) : QList<int>({1, 1}));
    EXPECT_EQ(xmp, xmpPacket(1, c.written));
    const Corners expected{{kCornerColours[c.corner[0]], kCornerColours[c.corner[1]],
                            kCornerColours[c.corner[2]], kCornerColours[c.corner[3]]}};
    if (c.roomForThumb) {
        const QImage thumb = QImage::fromData(r.thumbnail, "JPEG");
        ASSERT_FALSE(thumb.isNull());
        EXPECT_EQ(thumb.size(), c.written); // pictures this small are not enlarged
        EXPECT_TRUE(cornersMatch(thumb, expected));
    } else {
        EXPECT_FALSE(r.thumbnailDirectory);
        EXPECT_TRUE(r.thumbnail.isEmpty());
    }
    // No byte of the camera's thumbnail is left in the file for a reader to find.
    EXPECT_FALSE(file.contains(oldThumb.mid(2)));

    QImage back;
    kv::TIOParams read;
    ASSERT_TRUE(kv::LoadPicture(out, back, read));
    EXPECT_EQ(back.size(), c.written);
    EXPECT_TRUE(cornersMatch(back, expected));
}

INSTANTIATE_TEST_SUITE_P(Edits, WrittenAfterAnEdit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             return std::string(info.param.name);
                         });

// A camera's square photo turned a quarter: the thumbnail made for it is of the size cameras
// store, and our own folder view, which takes a stored thumbnail of the picture's shape and
// recorded size for the picture's, shows it turned.
TEST(WrittenAfterAnEdit, ThumbnailOfALargePictureIsCameraSized) {
    QTemporaryDir dir;
    ExifFields fields;
    fields.orientation = 1;
    fields.recordedSize = QSize(1600, 1600);
    fields.thumbnail = makeJpeg(cornerPicture(160, 160), JCS_YCbCr, false, {});
    const QString path = dir.path() + QStringLiteral("/camera.jpg");
    writeAll(path, makeJpeg(cornerPicture(1600, 1600), JCS_YCbCr, false,
                            {{JPEG_APP0 + 1, exifSegment(fields)}}));
    QImage shown;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, shown, params));
    const QString out = dir.path() + QStringLiteral("/written.jpg");
    kv::WriteJpegFile(shown.transformed(QTransform().rotate(-90)), params, out);

    QByteArray exif;
    for (const kv::JpegMarker& m : inspectJpeg(readAll(out)).markers) {
        if (m.code == JPEG_APP0 + 1)
            exif = m.data;
    }
    const ExifRecords r = exifRecordsOf(exif);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.recordedSize, QSize(1600, 1600));
    const QImage thumb = QImage::fromData(r.thumbnail, "JPEG");
    EXPECT_EQ(thumb.size(), QSize(160, 160));
    // turned left: the stored top-right corner is now top-left
    const Corners turnedLeft{
        {kCornerColours[1], kCornerColours[3], kCornerColours[0], kCornerColours[2]}};
    EXPECT_TRUE(cornersMatch(thumb, turnedLeft));
    EXPECT_TRUE(cornersMatch(kv::MakeThumbnail(out, QSize(120, 120)).image, turnedLeft));
}

TEST(OrientedJpeg, SegmentWithoutOrientationIsWrittenUnchanged) {
    QTemporaryDir dir;
    ExifFields fields;
    fields.recordedSize = QSize(kStoredWidth, kStoredHeight);
    const QByteArray exif = exifSegment(fields);
    const QString path = dir.path() + QStringLiteral("/plain.jpg");
    writeAll(path, makeJpeg(cornerPicture(kStoredWidth, kStoredHeight), JCS_YCbCr, false,
                            {{JPEG_APP0 + 1, exif}}));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    EXPECT_EQ(image.size(), QSize(kStoredWidth, kStoredHeight));
    const QString out = dir.path() + QStringLiteral("/written.jpg");
    kv::WriteJpegFile(image, params, out);
    const JpegHeader h = inspectJpeg(readAll(out));
    ASSERT_TRUE(h.ok);
    EXPECT_TRUE(h.markers.contains(kv::JpegMarker{JPEG_APP0 + 1, exif}));
}

TEST(OrientedTiff, LoadsAndThumbnailsTurnedTheWayItIsShown) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/turned.tif");
    QImageWriter writer(path, "tiff");
    if (!writer.supportsOption(QImageIOHandler::ImageTransformation))
        GTEST_SKIP() << "Qt's TIFF writer cannot set the orientation tag";
    writer.setTransformation(QImageIOHandler::TransformationRotate90); // Orientation 6
    ASSERT_TRUE(writer.write(cornerPicture(kStoredWidth, kStoredHeight)));
    const Corners turned{
        {kCornerColours[2], kCornerColours[0], kCornerColours[3], kCornerColours[1]}};

    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    EXPECT_EQ(image.size(), QSize(kStoredHeight, kStoredWidth));
    EXPECT_TRUE(cornersMatch(image, turned, 0));

    const kv::Thumbnail t = kv::MakeThumbnail(path, QSize(128, 128));
    EXPECT_EQ(t.pictureSize, QSize(kStoredHeight, kStoredWidth));
    EXPECT_EQ(kv::ReadPictureSize(path), QSize(kStoredHeight, kStoredWidth));
    EXPECT_TRUE(cornersMatch(t.image, turned, 0));
}

} // namespace
