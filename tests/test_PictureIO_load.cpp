#include "ImagingFixtures.h"
#include "PictureIO.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <sys/stat.h>

using namespace kvtest;

namespace {

QString joinPath(const QString& dir, const QString& name) {
    return QDir::toNativeSeparators(dir + QLatin1Char('/') + name);
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage smallPicture() {
    QImage img(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            img.setPixel(x, y, qRgba(x * 40, y * 60, 100, 55 + x * 40));
    return img;
}

quint32 pngCrc(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG whose header claims width x height, with a correct checksum and no pixel data.
QByteArray pngHeaderClaiming(quint32 width, quint32 height) {
    QByteArray ihdr("IHDR");
    for (quint32 v : {width, height})
        for (int s = 24; s >= 0; s -= 8)
            ihdr.append(char((v >> s) & 0xFF));
    ihdr.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png.append("\0\0\0\x0D", 4);
    png.append(ihdr);
    const quint32 crc = pngCrc(ihdr);
    for (int s = 24; s >= 0; s -= 8)
        png.append(char((crc >> s) & 0xFF));
    png.append(QByteArray(64, '\0'));
    return png;
}

// A real JPEG whose frame header is patched to claim width x height.
QByteArray jpegClaiming(quint16 width, quint16 height, bool progressive = false) {
    QByteArray jpeg = makeJpeg(gradientPicture(16, 16), JCS_YCbCr, progressive, {});
    const int sof = jpeg.indexOf(progressive ? "\xFF\xC2" : "\xFF\xC0");
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height & 0xFF);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width & 0xFF);
    return jpeg;
}

// A real JPEG 2000 file whose size segment is patched to claim width x height while keeping
// its small tiles: a few hundred bytes standing for thousands of tiles it does not hold.
QByteArray jpeg2000Claiming(quint32 width, quint32 height, bool jp2) {
    QByteArray data = makeJpeg2000(gradientPicture(96, 64), jp2);
    const int siz = data.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4)) + 2;
    for (auto [at, v] : {std::pair{siz + 6, width}, std::pair{siz + 10, height}})
        for (int s = 0; s < 4; ++s)
            data[at + s] = char((v >> (24 - 8 * s)) & 0xFF);
    return data;
}

} // namespace

// What a file holds, under which name, and what the load must give.
struct LoadCase {
    const char* label;
    const char* fileName;
    QByteArray (*content)();
    bool loads;
    kv::FileType type;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

class LoadPictureCases : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadPictureCases, LoadsByExtensionThenByContentOrReportsFalse) {
    const LoadCase c = GetParam();
    QTemporaryDir dir;
    const QString path = joinPath(dir.path(), QString::fromLatin1(c.fileName));
    ASSERT_TRUE(writeAll(path, c.content()));

    QImage image;
    kv::TIOParams params;
    params.FileName = QStringLiteral("earlier.jpg");
    params.JpegProgressive = true;
    const bool loaded = kv::LoadPicture(path, image, params);
    ASSERT_EQ(loaded, c.loads);
    if (c.loads) {
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(params.FileName, path);
        EXPECT_EQ(params.FileType, c.type);
    } else {
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(params.FileName, QStringLiteral("earlier.jpg"));
        EXPECT_TRUE(params.JpegProgressive);
    }
}

static QByteArray jpegData() {
    return makeJpeg(gradientPicture(24, 16), JCS_YCbCr, false, {});
}
static QByteArray pngData() {
    return pngOf(smallPicture());
}
static QByteArray bmpData() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    gradientPicture(7, 5).save(&buffer, "BMP");
    return bytes;
}
static QByteArray jp2Data() {
    return makeJpeg2000(gradientPicture(12, 9), true);
}
static QByteArray j2kData() {
    return makeJpeg2000(gradientPicture(12, 9), false);
}
static QByteArray emptyData() {
    return {};
}
static QByteArray garbage() {
    return QByteArray(5000, 'x');
}
static QByteArray truncatedJpeg() {
    QByteArray j = makeJpeg(gradientPicture(200, 200), JCS_YCbCr, false, {});
    return j.left(j.size() / 2);
}
static QByteArray truncatedProgressiveJpeg() {
    QByteArray j = makeJpeg(gradientPicture(200, 200), JCS_YCbCr, true, {});
    return j.left(j.size() / 2);
}
static QByteArray jpegHeadOnly() {
    return jpegData().left(40);
}
static QByteArray truncatedPng() {
    QByteArray p = pngOf(gradientPicture(100, 100));
    return p.left(p.size() / 2);
}
static QByteArray truncatedJp2() {
    QByteArray j = jp2Data();
    return j.left(j.size() / 2);
}
static QByteArray corruptJpeg() {
    QByteArray j = jpegData();
    const int dht = j.indexOf("\xFF\xC4");
    for (int i = 0; i < 16; ++i)
        j[dht + 5 + i] = char(0xFF); // code counts no Huffman table can hold
    return j;
}
static QByteArray hugeJpeg() {
    return jpegClaiming(65000, 65000);
}
static QByteArray hugePng() {
    return pngHeaderClaiming(100000, 100000);
}
static QByteArray wideJpeg() {
    return jpegClaiming(65535, 2);
}
// An uncompressed 24-bit Targa file of version 2 (the one Qt reads), 4 x 3, rows from the top.
static QByteArray tgaData() {
    QByteArray t(18, '\0');
    t[2] = 2;
    t[12] = 4;
    t[14] = 3;
    t[16] = 24;
    t[17] = 0x20;
    for (int i = 0; i < 4 * 3; ++i)
        t.append("\x10\x80\xF0", 3);
    t.append(QByteArray(8, '\0'));
    t.append("TRUEVISION-XFILE.", 18);
    return t;
}
static QByteArray ppmData() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    gradientPicture(7, 5).save(&buffer, "PPM");
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadPictureCases,
    ::testing::Values(
        LoadCase{"jpeg", "a.jpg", jpegData, true, kv::FileType::Jpeg},
        LoadCase{"png", "a.png", pngData, true, kv::FileType::Png},
        LoadCase{"bmp", "a.bmp", bmpData, true, kv::FileType::Bmp},
        LoadCase{"jp2", "a.jp2", jp2Data, true, kv::FileType::Jpeg2000},
        LoadCase{"j2k", "a.j2k", j2kData, true, kv::FileType::Jpeg2000},
        LoadCase{"tga", "a.tga", tgaData, true, kv::FileType::Other},
        LoadCase{"targa", "a.targa", tgaData, true, kv::FileType::Other},
        LoadCase{"dib", "a.dib", bmpData, true, kv::FileType::Bmp},
        LoadCase{"pnm", "a.pnm", ppmData, true, kv::FileType::Other},
        LoadCase{"upper case extension", "A.JPG", jpegData, true, kv::FileType::Jpeg},
        LoadCase{"png name holding jpeg", "a.png", jpegData, true, kv::FileType::Jpeg},
        LoadCase{"jpg name holding png", "a.jpg", pngData, true, kv::FileType::Png},
        LoadCase{"jp2 name holding bmp", "a.jp2", bmpData, true, kv::FileType::Bmp},
        LoadCase{"jpg name holding jp2", "a.jpg", jp2Data, true, kv::FileType::Jpeg2000},
        LoadCase{"unknown extension", "a.dat", pngData, true, kv::FileType::Png},
        LoadCase{"no extension", "picture", jpegData, true, kv::FileType::Jpeg},
        LoadCase{"empty", "a.jpg", emptyData, false, kv::FileType::Unknown},
        LoadCase{"garbage", "a.png", garbage, false, kv::FileType::Unknown},
        LoadCase{"text", "notes.txt", garbage, false, kv::FileType::Unknown},
        LoadCase{"truncated jpeg", "a.jpg", truncatedJpeg, false, kv::FileType::Unknown},
        LoadCase{"truncated progressive", "a.jpg", truncatedProgressiveJpeg, false,
                 kv::FileType::Unknown},
        LoadCase{"jpeg header only", "a.jpg", jpegHeadOnly, false, kv::FileType::Unknown},
        LoadCase{"corrupt jpeg", "a.jpg", corruptJpeg, false, kv::FileType::Unknown},
        LoadCase{"truncated png", "a.png", truncatedPng, false, kv::FileType::Unknown},
        LoadCase{"truncated jp2", "a.jp2", truncatedJp2, false, kv::FileType::Unknown},
        LoadCase{"jpeg claiming 65000 x 65000", "a.jpg", hugeJpeg, false, kv::FileType::Unknown},
        LoadCase{"png claiming 100000 x 100000", "a.png", hugePng, false, kv::FileType::Unknown},
        LoadCase{"wide jpeg within bounds but truncated", "a.jpg", wideJpeg, false,
                 kv::FileType::Unknown}));

TEST(LoadPicture, MissingFileFolderAndPipeGiveFalse) {
    QTemporaryDir dir;
    QImage image;
    kv::TIOParams params;
    EXPECT_FALSE(kv::LoadPicture(joinPath(dir.path(), QStringLiteral("gone.jpg")), image, params));
    EXPECT_FALSE(kv::LoadPicture(dir.path(), image, params));
    EXPECT_FALSE(kv::LoadPicture(QString(), image, params));
    const QString pipe = joinPath(dir.path(), QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(kv::LoadPicture(pipe, image, params)); // would block in open() if tried
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(params.FileName.isEmpty());
}

TEST(LoadPicture, HugeHeadersAreRefusedWithoutDecoding) {
    QTemporaryDir dir;
    const QString jpg = joinPath(dir.path(), QStringLiteral("huge.jpg"));
    const QString png = joinPath(dir.path(), QStringLiteral("huge.png"));
    ASSERT_TRUE(writeAll(jpg, jpegClaiming(65000, 65000)));
    ASSERT_TRUE(writeAll(png, pngHeaderClaiming(100000, 100000)));
    // Within the pixel bound, but its samples alone would take gigabytes.
    const QString jp2 = joinPath(dir.path(), QStringLiteral("huge.jp2"));
    const QString j2k = joinPath(dir.path(), QStringLiteral("huge.j2k"));
    ASSERT_TRUE(writeAll(jp2, jpeg2000Claiming(16000, 16000, true)));
    ASSERT_TRUE(writeAll(j2k, jpeg2000Claiming(16000, 16000, false)));
    // Within the bound too, but the scans hold the pixels of 16 x 16 only.
    const QString lying = joinPath(dir.path(), QStringLiteral("lying.jpg"));
    const QString lyingProgressive = joinPath(dir.path(), QStringLiteral("lying-progressive.jpg"));
    ASSERT_TRUE(writeAll(lying, jpegClaiming(4000, 3000)));
    ASSERT_TRUE(writeAll(lyingProgressive, jpegClaiming(4000, 3000, true)));
    QElapsedTimer timer;
    timer.start();
    QImage image;
    kv::TIOParams params;
    EXPECT_FALSE(kv::LoadPicture(jpg, image, params));
    EXPECT_FALSE(kv::LoadPicture(png, image, params));
    EXPECT_FALSE(kv::LoadPicture(jp2, image, params));
    EXPECT_FALSE(kv::LoadPicture(j2k, image, params));
    EXPECT_FALSE(kv::LoadPicture(lying, image, params));
    EXPECT_FALSE(kv::LoadPicture(lyingProgressive, image, params));
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(LoadPicture, JpegPixelsAndPropertiesComeFromTheFile) {
    QTemporaryDir dir;
    const QImage source = gradientPicture(64, 40);
    const QString path = joinPath(dir.path(), QStringLiteral("p.jpg"));
    const kv::JpegMarker iptc{JPEG_APP0 + 13, QByteArray("Photoshop 3.0\0\x38\x42IM", 18)};
    ASSERT_TRUE(writeAll(path, makeJpeg(source, JCS_YCbCr, true, {iptc})));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.size(), source.size());
    EXPECT_LT(meanChannelDifference(image, source), 2.0);
    EXPECT_EQ(params.JpegColorSpace, kv::JpegColorSpace::YCbCr);
    EXPECT_TRUE(params.JpegProgressive);
    ASSERT_EQ(params.JpegMarkers.size(), 2);
    EXPECT_EQ(params.JpegMarkers[1], iptc);
}

TEST(LoadPicture, ProgressiveJpegWithEndlessScansIsRefused) {
    QTemporaryDir dir;
    const QString usual = joinPath(dir.path(), QStringLiteral("usual.jpg"));
    const QString crafted = joinPath(dir.path(), QStringLiteral("crafted.jpg"));
    ASSERT_TRUE(writeAll(usual, makeManyScanJpeg(5)));    // 384 scans
    ASSERT_TRUE(writeAll(crafted, makeManyScanJpeg(10))); // 704 scans
    QImage image;
    kv::TIOParams params;
    EXPECT_TRUE(kv::LoadPicture(usual, image, params));
    EXPECT_TRUE(params.JpegProgressive);
    image = QImage();
    EXPECT_FALSE(kv::LoadPicture(crafted, image, params));
    EXPECT_TRUE(image.isNull());
}

struct ScaledCase {
    QSize minimum;
    QSize expected;
};
class LoadJpegScaledCases : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(LoadJpegScaledCases, DecodesAtTheSmallestScaleCoveringTheWantedSize) {
    const ScaledCase c = GetParam();
    QTemporaryDir dir;
    const QImage source = gradientPicture(1000, 600);
    const QString path = joinPath(dir.path(), QStringLiteral("big.jpg"));
    ASSERT_TRUE(writeAll(path, makeJpeg(source, JCS_YCbCr, false, {})));
    QImage image;
    QSize full;
    ASSERT_TRUE(kv::LoadJpegScaled(path, c.minimum, image, &full));
    EXPECT_EQ(full, QSize(1000, 600));
    EXPECT_EQ(image.size(), c.expected);
    EXPECT_LT(meanChannelDifference(image, source.scaled(c.expected, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation)),
              3.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoadJpegScaledCases,
                         ::testing::Values(ScaledCase{QSize(100, 60), QSize(125, 75)},
                                           ScaledCase{QSize(100, 100), QSize(250, 150)},
                                           ScaledCase{QSize(130, 130), QSize(250, 150)},
                                           ScaledCase{QSize(400, 300), QSize(500, 300)},
                                           ScaledCase{QSize(900, 500), QSize(1000, 600)},
                                           ScaledCase{QSize(2000, 2000), QSize(1000, 600)},
                                           ScaledCase{QSize(), QSize(1000, 600)}));

TEST(LoadJpegScaled, OtherContentAndBadFilesGiveFalse) {
    QTemporaryDir dir;
    const QString png = joinPath(dir.path(), QStringLiteral("a.jpg"));
    const QString cut = joinPath(dir.path(), QStringLiteral("b.jpg"));
    ASSERT_TRUE(writeAll(png, pngOf(smallPicture())));
    ASSERT_TRUE(writeAll(cut, truncatedJpeg()));
    QImage image;
    EXPECT_FALSE(kv::LoadJpegScaled(png, QSize(10, 10), image));
    EXPECT_FALSE(kv::LoadJpegScaled(cut, QSize(10, 10), image));
    EXPECT_FALSE(
        kv::LoadJpegScaled(joinPath(dir.path(), QStringLiteral("gone.jpg")), QSize(10, 10), image));
    EXPECT_TRUE(image.isNull());
}

struct CmykCase {
    const char* label;
    int space;
    bool adobe;
};
class LoadCmykJpeg : public ::testing::TestWithParam<CmykCase> {};

TEST_P(LoadCmykJpeg, ConvertsToRgbWithTheInversionTheFileUses) {
    const CmykCase c = GetParam();
    QTemporaryDir dir;
    const QImage source = gradientPicture(48, 32);
    const QString path = joinPath(dir.path(), QStringLiteral("c.jpg"));
    ASSERT_TRUE(writeAll(path, makeJpeg(source, c.space, false, {}, c.adobe)));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_LT(meanChannelDifference(image, source), 2.0);
    EXPECT_EQ(params.JpegColorSpace,
              c.space == JCS_CMYK ? kv::JpegColorSpace::CMYK : kv::JpegColorSpace::YCCK);
}

INSTANTIATE_TEST_SUITE_P(Inks, LoadCmykJpeg,
                         ::testing::Values(CmykCase{"adobe cmyk", JCS_CMYK, true},
                                           CmykCase{"plain cmyk", JCS_CMYK, false},
                                           CmykCase{"adobe ycck", JCS_YCCK, true}),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param.label);
                             return n.replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
                         });

TEST(LoadPicture, OtherFormatsKeepTheirAlpha) {
    QTemporaryDir dir;
    const QString path = joinPath(dir.path(), QStringLiteral("alpha.png"));
    ASSERT_TRUE(writeAll(path, pngOf(smallPicture())));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(path, image, params));
    ASSERT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), smallPicture());
}

TEST(LoadPicture, Jpeg2000IsDecodedExactly) {
    QTemporaryDir dir;
    const QImage grey = gradientPicture(13, 7).convertToFormat(QImage::Format_Grayscale8);
    QImage alpha = smallPicture();
    for (const auto& [name, picture] :
         {std::pair{"rgb.jp2", gradientPicture(13, 7)}, std::pair{"grey.j2k", grey},
          std::pair{"alpha.jp2", alpha}}) {
        const QString path = joinPath(dir.path(), QString::fromLatin1(name));
        ASSERT_TRUE(
            writeAll(path, makeJpeg2000(picture, QString::fromLatin1(name).endsWith("jp2"))));
        QImage image;
        kv::TIOParams params;
        ASSERT_TRUE(kv::LoadPicture(path, image, params)) << name;
        EXPECT_EQ(params.FileType, kv::FileType::Jpeg2000);
        EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32),
                  picture.convertToFormat(QImage::Format_ARGB32))
            << name;
    }
}

TEST(LoadPicture, LoadingAnotherFormatDropsTheEarlierJpegProperties) {
    QTemporaryDir dir;
    const QString jpg = joinPath(dir.path(), QStringLiteral("a.jpg"));
    const QString png = joinPath(dir.path(), QStringLiteral("b.png"));
    ASSERT_TRUE(writeAll(jpg, makeJpeg(gradientPicture(8, 8), JCS_GRAYSCALE, true, {})));
    ASSERT_TRUE(writeAll(png, pngOf(smallPicture())));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(jpg, image, params));
    ASSERT_FALSE(params.JpegMarkers.isEmpty());
    ASSERT_TRUE(kv::LoadPicture(png, image, params));
    EXPECT_EQ(params.FileType, kv::FileType::Png);
    EXPECT_EQ(params.JpegColorSpace, kv::JpegColorSpace::Unknown);
    EXPECT_FALSE(params.JpegProgressive);
    EXPECT_TRUE(params.JpegMarkers.isEmpty());
}

// The real files written by other software: each loads or is refused, never worse; where the
// folder holds a decoded reference, the pixels match it.
TEST(LoadPicture, RealFilesLoadOrAreRefusedAndMatchTheirReferences) {
    const QString root = testDataDir();
    if (root.isEmpty())
        GTEST_SKIP() << "no test data folder";
    QDirIterator it(root + QStringLiteral("/images"), QDir::Files, QDirIterator::Subdirectories);
    int compared = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("txt") || suffix == QLatin1String("md") ||
            path.endsWith(QLatin1String(".ref.png")))
            continue;
        QImage image;
        kv::TIOParams params;
        const bool loaded = kv::LoadPicture(path, image, params);
        EXPECT_EQ(loaded, !image.isNull()) << path.toStdString();
        const QString base = path.left(path.size() - suffix.size() - 1);
        QString reference;
        for (const QString& ref :
             {base + QStringLiteral(".ref.png"), base + QStringLiteral(".ppm")})
            if (ref != path && QFileInfo::exists(ref))
                reference = ref;
        if (reference.isEmpty())
            continue;
        ASSERT_TRUE(loaded) << path.toStdString();
        QImage expected;
        ASSERT_TRUE(expected.load(reference)) << reference.toStdString();
        ASSERT_EQ(image.size(), expected.size()) << path.toStdString();
        // JPEG decoders may differ by a step in rounding. The BMP suite's reference renderings
        // carry palette entries one step off the palettes stored in the files (0x2a for 0x2b).
        const int tolerance = params.FileType == kv::FileType::Jpeg  ? 4
                              : params.FileType == kv::FileType::Bmp ? 1
                                                                     : 0;
        EXPECT_LE(maxChannelDifference(image, expected), tolerance) << path.toStdString();
        if (image.hasAlphaChannel() || expected.hasAlphaChannel()) {
            const QImage a = image.convertToFormat(QImage::Format_ARGB32);
            const QImage b = expected.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    ASSERT_EQ(qAlpha(a.pixel(x, y)), qAlpha(b.pixel(x, y))) << path.toStdString();
        }
        ++compared;
    }
    EXPECT_GT(compared, 0);
}
