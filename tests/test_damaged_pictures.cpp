// Cut-off picture files of every format the folder view lists: the preview's loader and the
// thumbnail maker both refuse them, and both take the whole file of each format.

#include "CraftedPictures.h"
#include "ImagingFixtures.h"
#include "PictureCompleteness.h"
#include "PictureFormats.h"
#include "PictureIO.h"
#include "TestSupport.h"
#include "ThumbnailMaker.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <jpeglib.h>

using namespace kvtest;

namespace {

const QSize PictureSize(64, 48);

QByteArray writtenByQt(const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(noisyPicture(PictureSize.width(), PictureSize.height())))
        return {};
    return bytes;
}

struct FormatCase {
    const char* label;
    const char* extension;
    QByteArray (*make)();
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.label;
}

QByteArray baselineJpeg() {
    return makeJpeg(noisyPicture(64, 48), JCS_YCbCr, false, {});
}
QByteArray progressiveJpeg() {
    return makeJpeg(noisyPicture(64, 48), JCS_YCbCr, true, {});
}
QByteArray arithmeticGreyJpeg() {
    return arithmeticJpeg(noisyPicture(64, 48), 1, true);
}
QByteArray jp2() {
    return makeJpeg2000(noisyPicture(64, 48), true);
}
QByteArray codestream() {
    return makeJpeg2000(noisyPicture(64, 48), false);
}
QByteArray gif() {
    return gifOf(noisyPicture(64, 48));
}
QByteArray tga() {
    return tgaOf(noisyPicture(64, 48));
}
QByteArray rleBmp() {
    return rle8BmpOf(noisyPicture(64, 48));
}

class TruncatedFile : public ::testing::TestWithParam<FormatCase> {};

TEST_P(TruncatedFile, IsRefusedByThePreviewAndTheThumbnailAlike) {
    const FormatCase c = GetParam();
    const QString extension = QString::fromLatin1(c.extension);
    if (!kv::ReadablePictureExtensions().contains(extension))
        GTEST_SKIP() << "no reader for ." << c.extension << " here, so the view does not list it";
    const QByteArray whole = c.make();
    ASSERT_GT(whole.size(), 100) << "the fixture could not be made";

    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.") + extension);
    ASSERT_TRUE(writeAll(good, whole));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(good, image, params));
    EXPECT_EQ(image.size(), PictureSize);
    const kv::Thumbnail thumb = kv::MakeThumbnail(good, QSize(128, 128));
    EXPECT_FALSE(thumb.image.isNull());
    EXPECT_EQ(thumb.pictureSize, PictureSize);

    // Cut inside the pixel data: near its start and near its end.
    for (const qsizetype keep : {whole.size() / 2, whole.size() * 9 / 10}) {
        const QString cut = dir.filePath(QStringLiteral("cut-%1.").arg(keep) + extension);
        ASSERT_TRUE(writeAll(cut, whole.left(keep)));
        QImage loaded;
        kv::TIOParams loadedParams;
        EXPECT_FALSE(kv::LoadPicture(cut, loaded, loadedParams)) << keep << " of " << whole.size();
        EXPECT_TRUE(loaded.isNull());
        EXPECT_TRUE(kv::MakeThumbnail(cut, QSize(128, 128)).image.isNull())
            << keep << " of " << whole.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryListedFormat, TruncatedFile,
    ::testing::Values(FormatCase{"jpeg", "jpg", baselineJpeg},
                      FormatCase{"progressive_jpeg", "jpeg", progressiveJpeg},
                      FormatCase{"arithmetic_jpeg", "jpg", arithmeticGreyJpeg},
                      FormatCase{"jp2", "jp2", jp2}, FormatCase{"j2k", "j2k", codestream},
                      FormatCase{"jpc", "jpc", codestream}, FormatCase{"j2c", "j2c", codestream},
                      FormatCase{"png", "png", [] { return writtenByQt("png"); }},
                      FormatCase{"bmp", "bmp", [] { return writtenByQt("bmp"); }},
                      FormatCase{"dib", "dib", [] { return writtenByQt("bmp"); }},
                      FormatCase{"run_length_bmp", "bmp", rleBmp}, FormatCase{"gif", "gif", gif},
                      FormatCase{"tif", "tif", [] { return writtenByQt("tiff"); }},
                      FormatCase{"tiff", "tiff", [] { return writtenByQt("tiff"); }},
                      FormatCase{"ico", "ico", [] { return writtenByQt("ico"); }},
                      FormatCase{"cur", "cur", [] { return writtenByQt("cur"); }},
                      FormatCase{"tga", "tga", tga}, FormatCase{"targa", "targa", tga},
                      FormatCase{"ppm", "ppm", [] { return writtenByQt("ppm"); }},
                      FormatCase{"pgm", "pgm", [] { return writtenByQt("pgm"); }},
                      FormatCase{"pbm", "pbm", [] { return writtenByQt("pbm"); }},
                      FormatCase{"pnm", "pnm", [] { return writtenByQt("ppm"); }},
                      FormatCase{"webp", "webp", [] { return writtenByQt("webp"); }},
                      FormatCase{"wbmp", "wbmp", [] { return writtenByQt("wbmp"); }},
                      FormatCase{"xpm", "xpm", [] { return writtenByQt("xpm"); }},
                      FormatCase{"xbm", "xbm", [] { return writtenByQt("xbm"); }}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.label; });

// Every extension the view lists has a row above, so a format added to the list without a
// truncation check of its own shows up here.
TEST(TruncatedFile, EveryListedExtensionIsCovered) {
    const QStringList covered = {"jpg",  "jpeg", "jpe",  "jif",  "jfif",  "jp2", "j2k",
                                 "jpc",  "j2c",  "png",  "bmp",  "dib",   "gif", "tif",
                                 "tiff", "ico",  "cur",  "tga",  "targa", "ppm", "pgm",
                                 "pbm",  "pnm",  "webp", "wbmp", "xpm",   "xbm"};
    for (const QString& ext : kv::ReadablePictureExtensions())
        EXPECT_TRUE(covered.contains(ext)) << qPrintable(ext);
}

// The same rule for a file written by other software: a BMP cut off after a few rows.
TEST(TruncatedFile, TheRealShortBmpIsRefusedByBoth) {
    const QString root = testDataDir();
    if (root.isEmpty())
        GTEST_SKIP() << "no test data folder";
    const QString path = root + QStringLiteral("/images/palette-1bit/shortfile.bmp");
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "no shortfile.bmp";
    QImage image;
    kv::TIOParams params;
    EXPECT_FALSE(kv::LoadPicture(path, image, params));
    const kv::Thumbnail thumb = kv::MakeThumbnail(path, QSize(128, 128));
    EXPECT_TRUE(thumb.image.isNull());
    EXPECT_EQ(thumb.pictureSize, QSize(127, 64)); // its header is whole
}

// A progressive JPEG of more scans than any encoder writes: both refuse it, and one just within
// the limit both take.
TEST(TooManyScans, ThePreviewAndTheThumbnailAgree) {
    QTemporaryDir dir;
    const QString usual = dir.filePath(QStringLiteral("usual.jpg"));
    const QString crafted = dir.filePath(QStringLiteral("crafted.jpg"));
    ASSERT_TRUE(writeAll(usual, makeManyScanJpeg(5)));    // 384 scans
    ASSERT_TRUE(writeAll(crafted, makeManyScanJpeg(10))); // 704 scans
    QImage image;
    kv::TIOParams params;
    EXPECT_TRUE(kv::LoadPicture(usual, image, params));
    EXPECT_FALSE(kv::MakeThumbnail(usual, QSize(128, 128)).image.isNull());
    EXPECT_FALSE(kv::LoadPicture(crafted, image, params));
    EXPECT_TRUE(kv::MakeThumbnail(crafted, QSize(128, 128)).image.isNull());
}

} // namespace

// Header fields at their extremes, in a file of 64 bytes: refused by the structure check
// without its arithmetic overflowing, and by both views.
TEST(ExtremeBmpHeader, IsRefusedWithoutOverflow) {
    struct Fields {
        qint32 width, height;
        quint16 bits;
        quint32 compression;
    };
    const Fields cases[] = {
        {0x7FFFFFFF, 0x7FFFFFFF, 32, 0}, {0x7FFFFFFF, qint32(0x80000000), 0xFFFF, 3},
        {0x7FFFFFFF, 1, 0xFFFF, 0},      {65535, 0x7FFFFFFF, 24, 1},
        {0x7FFFFFFF, 0x7FFFFFFF, 8, 2},
    };
    QTemporaryDir dir;
    for (const Fields& f : cases) {
        QByteArray bmp(64, '\0');
        bmp[0] = 'B';
        bmp[1] = 'M';
        qToLittleEndian<quint32>(64, bmp.data() + 2);
        qToLittleEndian<quint32>(54, bmp.data() + 10); // the data follows the headers
        qToLittleEndian<quint32>(40, bmp.data() + 14);
        qToLittleEndian<qint32>(f.width, bmp.data() + 18);
        qToLittleEndian<qint32>(f.height, bmp.data() + 22);
        qToLittleEndian<quint16>(1, bmp.data() + 26);
        qToLittleEndian<quint16>(f.bits, bmp.data() + 28);
        qToLittleEndian<quint32>(f.compression, bmp.data() + 30);
        const QString what = QStringLiteral("%1 x %2, %3 bits, coding %4")
                                 .arg(f.width)
                                 .arg(f.height)
                                 .arg(f.bits)
                                 .arg(f.compression);
        EXPECT_FALSE(kv::PictureDataComplete(bmp, "bmp")) << qPrintable(what);
        const QString path = dir.filePath(QStringLiteral("extreme.bmp"));
        ASSERT_TRUE(writeAll(path, bmp));
        QImage image;
        kv::TIOParams params;
        EXPECT_FALSE(kv::LoadPicture(path, image, params)) << qPrintable(what);
        EXPECT_TRUE(kv::MakeThumbnail(path, QSize(128, 128)).image.isNull()) << qPrintable(what);
    }
}
