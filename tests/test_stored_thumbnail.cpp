// The thumbnail a camera stores in its EXIF segment stands in for decoding the picture only
// when it shows the whole picture at the cell's size.

#include "ExifFixtures.h"
#include "ImagingFixtures.h"
#include "PictureIO.h"
#include "ThumbnailMaker.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <jpeglib.h>

using namespace kvtest;

namespace {

const QSize kBox(128, 128);
const QRgb kPictureGrey = qRgb(128, 128, 128);

// The picture itself is plain grey and its stored thumbnail shows coloured corners, so the
// thumbnail made tells at once which of the two it came from.
QString writeCameraJpeg(const QString& dir, const QSize& picture, const ExifFields& fields) {
    QImage grey(picture, QImage::Format_RGB32);
    grey.fill(kPictureGrey);
    const QString path = dir + QStringLiteral("/camera.jpg");
    writeAll(path, makeJpeg(grey, JCS_YCbCr, false, {{JPEG_APP0 + 1, exifSegment(fields)}}));
    return path;
}

QByteArray storedJpeg(const QSize& size) {
    return makeJpeg(cornerPicture(size.width(), size.height()), JCS_YCbCr, false, {});
}

bool isPlainGrey(const QImage& image) {
    return cornersMatch(image, {{kPictureGrey, kPictureGrey, kPictureGrey, kPictureGrey}}, 6);
}

// A stored thumbnail whose frame header claims another size than its data holds.
QByteArray claimingSize(QByteArray jpeg, const QSize& claimed) {
    const int sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0)
        return {};
    jpeg[sof + 5] = char(claimed.height() >> 8);
    jpeg[sof + 6] = char(claimed.height() & 0xFF);
    jpeg[sof + 7] = char(claimed.width() >> 8);
    jpeg[sof + 8] = char(claimed.width() & 0xFF);
    return jpeg;
}

enum class Stored { Real, Damaged, ClaimsHugeSize };

struct StoredCase {
    const char* name;
    QSize picture;
    QSize thumb;
    QSize recorded;
    int orientation;
    bool used;
    Stored kind = Stored::Real;
};

const StoredCase kStoredCases[] = {
    {"Matching", {640, 480}, {160, 120}, {640, 480}, 1, true},
    {"MatchingWithoutRecordedSize", {640, 480}, {160, 120}, {}, 0, true},
    {"MatchingTallPicture", {480, 640}, {120, 160}, {480, 640}, 1, true},
    {"TurnedPhonePhoto", {640, 480}, {160, 120}, {640, 480}, 6, true},
    {"LetterboxedForAWidePicture", {640, 352}, {160, 120}, {640, 352}, 1, false},
    {"OtherShapeThanThePicture", {600, 400}, {160, 120}, {600, 400}, 1, false},
    {"LeftFromAnEditThatCroppedThePicture", {640, 480}, {160, 120}, {4000, 3000}, 1, false},
    {"SmallerThanTheCell", {640, 480}, {80, 60}, {640, 480}, 1, false},
    {"Damaged", {640, 480}, {160, 120}, {640, 480}, 1, false, Stored::Damaged},
    // Of the picture's proportions, but far larger than any camera stores: refused unread.
    {"ClaimingAHugeSize", {640, 480}, {160, 120}, {640, 480}, 1, false, Stored::ClaimsHugeSize},
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredThumbnail : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredThumbnail, IsUsedOnlyWhenItShowsTheWholePictureAtTheCellsSize) {
    const StoredCase c = GetParam();
    QTemporaryDir dir;
    ExifFields fields;
    fields.orientation = c.orientation;
    fields.recordedSize = c.recorded;
    switch (c.kind) {
    case Stored::Real:
        fields.thumbnail = storedJpeg(c.thumb);
        break;
    case Stored::Damaged:
        fields.thumbnail = storedJpeg(c.thumb).left(200);
        break;
    case Stored::ClaimsHugeSize:
        fields.thumbnail = claimingSize(storedJpeg(c.thumb), QSize(16384, 12288));
        ASSERT_FALSE(fields.thumbnail.isEmpty());
        break;
    }
    const QString path = writeCameraJpeg(dir.path(), c.picture, fields);

    const kv::Thumbnail t = kv::MakeThumbnail(path, kBox);
    const QSize shown = c.orientation >= 5 ? c.picture.transposed() : c.picture;
    EXPECT_EQ(t.pictureSize, shown) << "the picture's own size, never the stored thumbnail's";
    EXPECT_EQ(t.image.size(), kv::FitInto(shown, kBox));
    if (c.used) {
        const Corners stored = cornersOf(cornerPicture(16, 16));
        // Turned like the picture: orientation 6 brings the bottom-left corner to the top.
        const Corners expected = c.orientation == 6
                                     ? Corners{{stored.c[2], stored.c[0], stored.c[3], stored.c[1]}}
                                     : stored;
        EXPECT_TRUE(cornersMatch(t.image, expected));
    } else {
        EXPECT_TRUE(isPlainGrey(t.image)) << "decoded from the picture";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredThumbnail, ::testing::ValuesIn(kStoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoredThumbnail, OfACameraPhotoCroppedHereIsNotShownForTheCroppedFile) {
    // A crop of the same proportions keeps the camera's EXIF segment, thumbnail included; the
    // thumbnail of the written file must show the crop, not the whole photo the camera took.
    QTemporaryDir dir;
    ExifFields fields;
    fields.orientation = 1;
    fields.recordedSize = QSize(640, 480);
    fields.thumbnail = storedJpeg(QSize(160, 120));
    const QString path = writeCameraJpeg(dir.path(), QSize(640, 480), fields);
    ASSERT_FALSE(isPlainGrey(kv::MakeThumbnail(path, kBox).image)) << "the camera's is used";

    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    const QString out = dir.path() + QStringLiteral("/cropped.jpg");
    kv::WriteJpegFile(image.copy(0, 0, 320, 240), params, out);
    const kv::Thumbnail t = kv::MakeThumbnail(out, kBox);
    EXPECT_EQ(t.pictureSize, QSize(320, 240));
    EXPECT_TRUE(isPlainGrey(t.image));
}

} // namespace

TEST(StoredThumbnail, OfACutOffPhotoIsNotShown) {
    // The stored thumbnail sits at the start of the file and survives a cut; the picture does
    // not, and the preview refuses it, so the folder view shows no thumbnail for it either.
    QTemporaryDir dir;
    ExifFields fields;
    fields.orientation = 1;
    fields.recordedSize = QSize(640, 480);
    fields.thumbnail = storedJpeg(QSize(160, 120));
    const QString path = writeCameraJpeg(dir.path(), QSize(640, 480), fields);
    ASSERT_FALSE(kv::MakeThumbnail(path, kBox).image.isNull());
    QByteArray bytes = readAll(path);
    bytes.chop(bytes.size() / 3);
    ASSERT_TRUE(writeAll(path, bytes));

    QImage image;
    kv::TIOParams params;
    EXPECT_FALSE(kv::LoadPicture(path, image, params));
    const kv::Thumbnail t = kv::MakeThumbnail(path, kBox);
    EXPECT_TRUE(t.image.isNull());
    EXPECT_EQ(t.pictureSize, QSize(640, 480));
}
