// Pictures whose file says how they are to be turned for showing: loaded, thumbnailed and
// written again the way they are shown.

#include "ExifFixtures.h"
#include "ImagingFixtures.h"
#include "PictureIO.h"
#include "ThumbnailMaker.h"

#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <jpeglib.h>

using namespace kvtest;

namespace {

constexpr int kStoredWidth = 48, kStoredHeight = 32;

struct OrientationCase {
    int orientation;
    bool bigEndian;
    bool progressive;
    int corner[4]; // which stored corner shows top-left, top-right, bottom-left, bottom-right
    int orientationType = 3; // the entry's type in the file: SHORT, or LONG as some writers do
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

ExifFields fieldsOf(const OrientationCase& c, int orientation, int orientationType) {
    ExifFields f;
    f.orientation = orientation;
    f.orientationType = orientationType;
    f.bigEndian = c.bigEndian;
    f.recordedSize = QSize(kStoredWidth, kStoredHeight);
    return f;
}

const kv::JpegMarker kXmp{JPEG_APP0 + 1,
                          QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41)};
const kv::JpegMarker kComment{JPEG_COM, QByteArray("kept as it is")};

// A camera-like file: the stored pixels, its EXIF segment, an XMP packet and a comment.
QString writeOrientedJpeg(const QString& dir, const OrientationCase& c) {
    const QString path = dir + QStringLiteral("/oriented.jpg");
    const QList<kv::JpegMarker> markers{
        {JPEG_APP0 + 1, exifSegment(fieldsOf(c, c.orientation, c.orientationType))},
        kXmp,
        kComment};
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
    // Only the orientation's entry changed, to a SHORT holding 1 whatever it was; every other
    // byte of every kept segment is as read.
    const QList<kv::JpegMarker> expected{
        {JPEG_APP0 + 1, exifSegment(fieldsOf(c, 1, 3))}, kXmp, kComment};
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
