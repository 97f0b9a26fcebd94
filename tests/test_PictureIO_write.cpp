#include "ImagingFixtures.h"
#include "KvError.h"
#include "PictureIO.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kvtest;

namespace {

QString joinPath(const QString& dir, const QString& name) {
    return QDir::toNativeSeparators(dir + QLatin1Char('/') + name);
}

kv::JpegMarker exifSegment() {
    // An EXIF-like APP1: the identifier, a TIFF header and bytes that are not text.
    QByteArray data("Exif\0\0II*\0\x08\0\0\0", 14);
    for (int i = 0; i < 300; ++i)
        data.append(char((i * 37 + 11) & 0xFF));
    return {JPEG_APP0 + 1, data};
}

int countMarkers(const QList<kv::JpegMarker>& markers, int code, const QByteArray& prefix) {
    int n = 0;
    for (const auto& m : markers)
        n += (m.code == code && m.data.startsWith(prefix)) ? 1 : 0;
    return n;
}

} // namespace

TEST(WriteJpegFile, UsesQuality80BaselineTablesAndTwoByTwoSampling) {
    QTemporaryDir dir;
    const QString name = joinPath(dir.path(), QStringLiteral("out.jpg"));
    kv::TIOParams params;
    kv::WriteJpegFile(gradientPicture(64, 48), params, name);

    const JpegHeader h = inspectJpeg(readAll(name));
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.colorSpace, JCS_YCbCr);
    ASSERT_EQ(h.components, 3);
    EXPECT_EQ(h.sampling, (QList<QPair<int, int>>{{2, 2}, {1, 1}, {1, 1}}));
    EXPECT_FALSE(h.progressive);
    EXPECT_EQ(h.quantTables, libjpegTables(80));
    for (const auto& table : h.quantTables)
        for (quint16 q : table)
            EXPECT_LE(q, 255) << "baseline tables hold 8-bit values";
    EXPECT_EQ(params.FileName, name);
    EXPECT_EQ(params.FileType, kv::FileType::Jpeg);
}

struct ModelCase {
    kv::JpegColorSpace model;
    kv::JpegColorSpace readBack;
    int expectedSpace;
    int components;
};

class WriteJpegModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(WriteJpegModel, WritesTheModelTheParametersNameAndReadsBackTheSamePicture) {
    const ModelCase c = GetParam();
    QTemporaryDir dir;
    const QString name = joinPath(dir.path(), QStringLiteral("model.jpg"));
    kv::TIOParams params;
    params.JpegColorSpace = c.model;
    QImage source = gradientPicture(96, 64);
    if (c.model == kv::JpegColorSpace::Grayscale)
        source = source.convertToFormat(QImage::Format_Grayscale8);
    kv::WriteJpegFile(source, params, name);

    const JpegHeader h = inspectJpeg(readAll(name));
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.colorSpace, c.expectedSpace);
    EXPECT_EQ(h.components, c.components);
    EXPECT_EQ(countMarkers(h.markers, JPEG_APP0, QByteArray("JFIF\0", 5)) +
                  countMarkers(h.markers, JPEG_APP0 + 14, "Adobe"),
              1)
        << "one header segment of the library's own";

    QImage back;
    kv::TIOParams read;
    ASSERT_TRUE(kv::LoadPicture(name, back, read));
    EXPECT_EQ(read.JpegColorSpace, c.readBack);
    EXPECT_EQ(back.format(), c.model == kv::JpegColorSpace::Grayscale ? QImage::Format_Grayscale8
                                                                      : QImage::Format_RGB32);
    // A smooth picture survives quality 80 closely; inverted CMYK would be off by ~255.
    EXPECT_LT(meanChannelDifference(back, source), 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    AllModels, WriteJpegModel,
    ::testing::Values(
        ModelCase{kv::JpegColorSpace::Unknown, kv::JpegColorSpace::YCbCr, JCS_YCbCr, 3},
        ModelCase{kv::JpegColorSpace::YCbCr, kv::JpegColorSpace::YCbCr, JCS_YCbCr, 3},
        ModelCase{kv::JpegColorSpace::Grayscale, kv::JpegColorSpace::Grayscale, JCS_GRAYSCALE, 1},
        ModelCase{kv::JpegColorSpace::RGB, kv::JpegColorSpace::RGB, JCS_RGB, 3},
        ModelCase{kv::JpegColorSpace::CMYK, kv::JpegColorSpace::CMYK, JCS_CMYK, 4},
        ModelCase{kv::JpegColorSpace::YCCK, kv::JpegColorSpace::YCCK, JCS_YCCK, 4}));

TEST(WriteJpegFile, GreyJpegReadAndWrittenStaysGrey) {
    QTemporaryDir dir;
    const QString source = joinPath(dir.path(), QStringLiteral("grey.jpg"));
    ASSERT_TRUE(writeAll(source, makeJpeg(gradientPicture(40, 30), JCS_GRAYSCALE, false, {})));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(source, image, params));
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(params.JpegColorSpace, kv::JpegColorSpace::Grayscale);

    // A turned copy, as the crop tool writes it.
    const QImage turned = image.transformed(QTransform().rotate(90));
    const QString out = joinPath(dir.path(), QStringLiteral("out.jpg"));
    kv::WriteJpegFile(turned, params, out);
    const JpegHeader h = inspectJpeg(readAll(out));
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.colorSpace, JCS_GRAYSCALE);
    EXPECT_EQ(h.components, 1);
}

TEST(WriteJpegFile, ProgressiveJpegWithExifStaysProgressiveAndKeepsExifByteForByte) {
    QTemporaryDir dir;
    const QString source = joinPath(dir.path(), QStringLiteral("camera.jpg"));
    const kv::JpegMarker exif = exifSegment();
    const kv::JpegMarker comment{JPEG_COM, QByteArray("made by a test")};
    ASSERT_TRUE(
        writeAll(source, makeJpeg(gradientPicture(80, 60), JCS_YCbCr, true, {exif, comment})));

    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(source, image, params));
    EXPECT_TRUE(params.JpegProgressive);
    ASSERT_EQ(params.JpegMarkers.size(), 3);
    EXPECT_EQ(params.JpegMarkers[0].code, JPEG_APP0); // the JFIF header comes first in the file
    EXPECT_EQ(params.JpegMarkers[1], exif);
    EXPECT_EQ(params.JpegMarkers[2], comment);

    const QString out = joinPath(dir.path(), QStringLiteral("turned.jpg"));
    kv::WriteJpegFile(image.transformed(QTransform().rotate(-90)), params, out);
    const JpegHeader h = inspectJpeg(readAll(out));
    ASSERT_TRUE(h.ok);
    EXPECT_TRUE(h.progressive);
    EXPECT_EQ(countMarkers(h.markers, JPEG_APP0, QByteArray("JFIF\0", 5)), 1);
    ASSERT_EQ(countMarkers(h.markers, JPEG_APP0 + 1, {}), 1);
    for (const auto& m : h.markers)
        if (m.code == JPEG_APP0 + 1)
            EXPECT_EQ(m.data, exif.data);
    EXPECT_EQ(countMarkers(h.markers, JPEG_COM, "made by a test"), 1);
}

TEST(WriteJpegFile, KeptAdobeSegmentIsNotWrittenTwice) {
    QTemporaryDir dir;
    const QString source = joinPath(dir.path(), QStringLiteral("print.jpg"));
    ASSERT_TRUE(writeAll(source, makeJpeg(gradientPicture(32, 32), JCS_CMYK, false, {})));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(source, image, params));
    ASSERT_EQ(countMarkers(params.JpegMarkers, JPEG_APP0 + 14, "Adobe"), 1);

    const QString out = joinPath(dir.path(), QStringLiteral("again.jpg"));
    kv::WriteJpegFile(image, params, out);
    const JpegHeader h = inspectJpeg(readAll(out));
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.colorSpace, JCS_CMYK);
    EXPECT_EQ(countMarkers(h.markers, JPEG_APP0 + 14, "Adobe"), 1);
}

TEST(WriteJpegFile, JfifResolutionOfTheSourceIsKept) {
    QTemporaryDir dir;
    const QString source = joinPath(dir.path(), QStringLiteral("scan.jpg"));
    ASSERT_TRUE(writeAll(source, makeJpeg(gradientPicture(16, 16), JCS_YCbCr, false, {})));
    QImage image;
    kv::TIOParams params;
    ASSERT_TRUE(kv::LoadPicture(source, image, params));
    ASSERT_FALSE(params.JpegMarkers.isEmpty());
    QByteArray& jfif = params.JpegMarkers[0].data;
    ASSERT_TRUE(jfif.startsWith(QByteArray("JFIF\0", 5)));
    jfif[7] = 1;                     // dots per inch
    jfif[8] = 1, jfif[9] = char(44); // 300
    jfif[10] = 1, jfif[11] = char(44);

    const QString out = joinPath(dir.path(), QStringLiteral("out.jpg"));
    kv::WriteJpegFile(image, params, out);
    const JpegHeader h = inspectJpeg(readAll(out));
    ASSERT_TRUE(h.ok);
    ASSERT_EQ(countMarkers(h.markers, JPEG_APP0, QByteArray("JFIF\0", 5)), 1);
    EXPECT_EQ(h.markers[0].data.mid(7, 5), jfif.mid(7, 5));
}

TEST(WriteJpegFile, AnyExtensionGetsJpegData) {
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.bmp", "c.JPG", "no_extension"}) {
        const QString path = joinPath(dir.path(), QString::fromLatin1(name));
        kv::TIOParams params;
        params.FileType = kv::FileType::Png;
        kv::WriteJpegFile(gradientPicture(10, 10), params, path);
        EXPECT_TRUE(readAll(path).startsWith("\xFF\xD8\xFF")) << name;
        EXPECT_EQ(params.FileType, kv::FileType::Jpeg) << name;
        EXPECT_EQ(params.FileName, path) << name;
        QImage back;
        kv::TIOParams read;
        EXPECT_TRUE(kv::LoadPicture(path, back, read)) << name;
        EXPECT_EQ(read.FileType, kv::FileType::Jpeg) << name;
    }
}

TEST(WriteJpegFile, PictureWithAlphaIsWrittenOntoWhiteAndTheCallersPictureKeepsItsAlpha) {
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 255, 255));
    const QImage before = picture.copy();

    QTemporaryDir dir;
    const QString path = joinPath(dir.path(), QStringLiteral("alpha.jpg"));
    kv::TIOParams params;
    kv::WriteJpegFile(picture, params, path);
    EXPECT_EQ(picture, before);
    EXPECT_TRUE(picture.hasAlphaChannel());

    QImage back;
    kv::TIOParams read;
    ASSERT_TRUE(kv::LoadPicture(path, back, read));
    const QRgb clear = back.pixel(4, 8), blue = back.pixel(27, 8);
    EXPECT_GE(qRed(clear), 245);
    EXPECT_GE(qGreen(clear), 245);
    EXPECT_GE(qBlue(clear), 245);
    EXPECT_LE(qRed(blue), 10);
    EXPECT_GE(qBlue(blue), 240);
}

TEST(BlendOntoWhite, CompositesEachPixelOverWhiteAndMakesItOpaque) {
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(0, 0, 0, 128)); // half-covered black
    picture.setPixel(2, 0, qRgba(200, 10, 20, 255));
    const QImage before = picture.copy();
    const QImage out = kv::BlendOntoWhite(picture);
    EXPECT_FALSE(out.hasAlphaChannel());
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_NEAR(qRed(out.pixel(1, 0)), 127, 1);
    EXPECT_EQ(out.pixel(2, 0), qRgb(200, 10, 20));
    EXPECT_EQ(picture, before);
}

TEST(WriteJpegFile, UncreatableFileGivesTheExactErrorAndLeavesNoFile) {
    QTemporaryDir dir;
    const QString missing = joinPath(dir.path(), QStringLiteral("missing"));
    const QString path = missing + QDir::separator() + QStringLiteral("out.jpg");
    kv::TIOParams params;
    params.FileName = QStringLiteral("before.jpg");
    try {
        kv::WriteJpegFile(gradientPicture(8, 8), params, path);
        FAIL() << "no error raised";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot create file \"%1\". %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT))));
    }
    EXPECT_EQ(params.FileName, QStringLiteral("before.jpg"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

TEST(WriteJpegFile, RelativeNameIsReportedWithItsFullPath) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    try {
        kv::TIOParams params;
        kv::WriteJpegFile(gradientPicture(8, 8), params, QStringLiteral("nowhere/out.jpg"));
        ADD_FAILURE() << "no error raised";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Cannot create file \"%1\". ")
                .arg(joinPath(QDir::currentPath(), QStringLiteral("nowhere/out.jpg")))))
            << e.message().toStdString();
    }
    QDir::setCurrent(old);
}

TEST(WriteJpegFile, ReadOnlyFolderGivesTheSystemsErrorText) {
    QTemporaryDir dir;
    const QString folder = joinPath(dir.path(), QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    const QString path = folder + QDir::separator() + QStringLiteral("out.jpg");
    const QString expected = QStringLiteral("Cannot create file \"%1\". %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(EACCES)));
    // Permissions do not bind root: the file is written as an ordinary user.
    EXPECT_TRUE(holdsForAnOrdinaryUser(dir.path(), [&] {
        kv::TIOParams params;
        try {
            kv::WriteJpegFile(gradientPicture(8, 8), params, path);
        } catch (const kv::Error& e) {
            if (e.message() != expected)
                std::fprintf(stderr, "raised: %s\n", qPrintable(e.message()));
            return e.message() == expected;
        }
        return false;
    })) << qPrintable(expected);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(WriteJpegFile, FolderInPlaceOfTheFileIsRefused) {
    QTemporaryDir dir;
    const QString path = joinPath(dir.path(), QStringLiteral("taken.jpg"));
    ASSERT_TRUE(QDir().mkdir(path));
    kv::TIOParams params;
    EXPECT_THROW(kv::WriteJpegFile(gradientPicture(8, 8), params, path), kv::Error);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(WriteJpegFile, ExistingFileSurvivesAWriteThatFailsPartWay) {
    QTemporaryDir dir;
    const QString path = joinPath(dir.path(), QStringLiteral("keep.jpg"));
    const QByteArray original = makeJpeg(gradientPicture(16, 16), JCS_YCbCr, false, {});
    ASSERT_LT(original.size(), 4096);
    ASSERT_TRUE(writeAll(path, original));

    // Noise compresses badly: far more than the file size limit set below.
    QImage noise(512, 512, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }

    // The disk "fills up" after 8 KiB: every write beyond fails with EFBIG.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    kv::TIOParams params;
    bool raised = false;
    try {
        kv::WriteJpegFile(noise, params, path);
    } catch (const kv::Error& e) {
        raised = true;
        // The system's own reason, although the first write that met the limit was only cut
        // short and did not fail.
        EXPECT_EQ(e.message().toStdString(),
                  QStringLiteral("Cannot create file \"%1\". %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(EFBIG)))
                      .toStdString());
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(readAll(path), original);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("keep.jpg")});
    EXPECT_TRUE(params.FileName.isEmpty());
}

TEST(WriteJpegFile, ReplacesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = joinPath(dir.path(), QStringLiteral("old.jpg"));
    ASSERT_TRUE(writeAll(path, "not a picture"));
    kv::TIOParams params;
    kv::WriteJpegFile(gradientPicture(20, 10), params, path);
    QImage back;
    kv::TIOParams read;
    ASSERT_TRUE(kv::LoadPicture(path, back, read));
    EXPECT_EQ(back.size(), QSize(20, 10));
}
