// The final picture on the clipboard: our own format gives back every pixel, alpha included,
// and refuses whatever else may come under its name; other programs get a PNG of the picture.

#include "PictureMimeData.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

// Every pixel differs from its neighbours, alpha included where the format has it.
QImage patterned(int w, int h, QImage::Format format) {
    QImage argb(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            argb.setPixel(x, y,
                          qRgba((x * 37) % 256, (y * 59) % 256, (x * y) % 256, (x + 3 * y) % 256));
    return argb.convertToFormat(format);
}

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    const QImage ca = a.convertToFormat(QImage::Format_ARGB32);
    const QImage cb = b.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x)
            if (ca.pixel(x, y) != cb.pixel(x, y))
                return false;
    return true;
}

class PackRoundTrip : public ::testing::TestWithParam<QImage::Format> {};

// Odd widths leave padding at the end of every row in memory, which must not shift the rows.
TEST_P(PackRoundTrip, GivesBackEveryPixel) {
    const QImage picture = patterned(13, 7, GetParam());
    const QImage back = PictureMimeData::UnpackPicture(PictureMimeData::PackPicture(picture));
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(samePixels(back, picture));
    EXPECT_EQ(back.hasAlphaChannel(), picture.hasAlphaChannel());
}

INSTANTIATE_TEST_SUITE_P(Formats, PackRoundTrip,
                         ::testing::Values(QImage::Format_RGB32, QImage::Format_ARGB32,
                                           QImage::Format_ARGB32_Premultiplied,
                                           QImage::Format_RGB888, QImage::Format_Grayscale8,
                                           QImage::Format_RGBA64, QImage::Format_Indexed8,
                                           QImage::Format_Mono));

TEST(PictureMimeData, OwnFormatIsThePlainPixels) {
    // no compression: the click must not wait for an encoder
    const QImage picture = patterned(100, 50, QImage::Format_ARGB32);
    const QByteArray packed = PictureMimeData::PackPicture(picture);
    EXPECT_EQ(packed.size(), 16 + 100 * 50 * 4);
}

struct Damage {
    const char* what;
    std::function<void(QByteArray&)> apply;
};

class UnpackRefuses : public ::testing::TestWithParam<Damage> {};

TEST_P(UnpackRefuses, DataThatIsNotExactlyAPicture) {
    QByteArray data = PictureMimeData::PackPicture(patterned(9, 5, QImage::Format_ARGB32));
    GetParam().apply(data);
    EXPECT_TRUE(PictureMimeData::UnpackPicture(data).isNull());
}

void setWord(QByteArray& d, int at, quint32 v) {
    qToLittleEndian<quint32>(v, d.data() + at);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackRefuses,
    ::testing::Values(
        Damage{"empty", [](QByteArray& d) { d.clear(); }},
        Damage{"header cut", [](QByteArray& d) { d.truncate(10); }},
        Damage{"one byte short", [](QByteArray& d) { d.chop(1); }},
        Damage{"one byte over", [](QByteArray& d) { d.append('x'); }},
        Damage{"other magic", [](QByteArray& d) { d[0] = 'P'; }},
        Damage{"PNG under our name",
               [](QByteArray& d) {
                   QBuffer b(&d);
                   d.clear();
                   b.open(QIODevice::WriteOnly);
                   patterned(9, 5, QImage::Format_ARGB32).save(&b, "PNG");
               }},
        Damage{"width claims more rows than sent", [](QByteArray& d) { setWord(d, 4, 10); }},
        Damage{"zero height", [](QByteArray& d) { setWord(d, 8, 0); }},
        // sizes past the program's bound are refused before any memory is taken, so that
        // a few bytes can never ask for gigabytes
        Damage{"huge width", [](QByteArray& d) { setWord(d, 4, 0x40000000u); }},
        Damage{"huge both",
               [](QByteArray& d) {
                   setWord(d, 4, 60000);
                   setWord(d, 8, 60000);
               }},
        Damage{"palette format", [](QByteArray& d) { setWord(d, 12, QImage::Format_Indexed8); }},
        Damage{"format past the last", [](QByteArray& d) { setWord(d, 12, 1000); }}),
    [](const ::testing::TestParamInfo<Damage>& info) {
        std::string n = info.param.what;
        for (char& c : n)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

struct PngCase {
    const char* what;
    QImage picture;
    double atMost; // of the rows' bytes; past 1 for pictures nothing shrinks
};

std::ostream& operator<<(std::ostream& os, const PngCase& c) {
    return os << c.what;
}

// A drawing: a few flat areas, the kind of picture that deflates well.
// A photo as a camera gives it: smooth light with a little sensor noise on every pixel.
QImage photo(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(9)) - 4;
            img.setPixel(x, y,
                         qRgb(qBound(0, 60 + x * 150 / w + n, 255),
                              qBound(0, 90 + y * 120 / h + n, 255),
                              qBound(0, 200 - (x + y) * 100 / (w + h) + n, 255)));
        }
    return img;
}

QImage drawing(int w, int h, QImage::Format format) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(qRgba(250, 250, 240, 255));
    for (int y = h / 4; y < h / 2; ++y)
        for (int x = w / 5; x < w * 3 / 5; ++x)
            img.setPixel(x, y, qRgba(20, 90, 200, 160));
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w / 3; ++x)
            img.setPixel(x, y, qRgba(200, 30, 30, 255));
    return img.convertToFormat(format);
}

class FastPngTable : public ::testing::TestWithParam<PngCase> {};

// Whichever way the rows go in, any PNG reader gives back every pixel.
TEST_P(FastPngTable, ReadsBackPixelForPixel) {
    const PngCase& c = GetParam();
    const QByteArray png = PictureMimeData::FastPng(c.picture);
    QImage back;
    ASSERT_TRUE(back.loadFromData(png, "PNG"));
    EXPECT_TRUE(samePixels(back, c.picture));
    EXPECT_EQ(back.hasAlphaChannel(), c.picture.hasAlphaChannel());
    const qint64 rowBytes = 1 + qint64(c.picture.width()) * (c.picture.hasAlphaChannel() ? 4 : 3);
    EXPECT_LT(png.size(), rowBytes * c.picture.height() * c.atMost + 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, FastPngTable,
    ::testing::Values(PngCase{"drawing", drawing(301, 203, QImage::Format_RGB32), 1.0 / 3},
                      PngCase{"drawing with alpha", drawing(301, 203, QImage::Format_ARGB32),
                              1.0 / 3},
                      // a photo is no longer handed over as every byte of its rows
                      PngCase{"photo", photo(640, 480), 0.5},
                      PngCase{"noise", patterned(301, 203, QImage::Format_RGB32), 1.01},
                      PngCase{"noise with alpha", patterned(301, 203, QImage::Format_ARGB32), 1.01},
                      PngCase{"grey drawing", drawing(64, 33, QImage::Format_Grayscale8), 1.0 / 3},
                      PngCase{"one pixel", patterned(1, 1, QImage::Format_ARGB32), 1.01}));

TEST(PictureMimeData, OffersOurFormatPngAndTheImage) {
    const QImage picture = patterned(21, 11, QImage::Format_ARGB32);
    PictureMimeData mime(picture);
    EXPECT_TRUE(mime.hasFormat(PictureMimeData::PrivateFormat));
    EXPECT_TRUE(mime.hasFormat(QStringLiteral("image/png")));
    EXPECT_TRUE(mime.hasImage());
    EXPECT_TRUE(samePixels(qvariant_cast<QImage>(mime.imageData()), picture));
    EXPECT_TRUE(samePixels(
        PictureMimeData::UnpackPicture(mime.data(PictureMimeData::PrivateFormat)), picture));
    // other programs read a PNG, alpha included
    QImage png;
    ASSERT_TRUE(png.loadFromData(mime.data(QStringLiteral("image/png")), "PNG"));
    EXPECT_TRUE(samePixels(png, picture));
    EXPECT_TRUE(png.hasAlphaChannel());
    // a second request is the same bytes, not a second encoding of them
    const QByteArray first = mime.data(QStringLiteral("image/png"));
    EXPECT_EQ(mime.data(QStringLiteral("image/png")).constData(), first.constData());
    EXPECT_FALSE(mime.hasFormat(QStringLiteral("text/plain")));
    // Offered to other programs: what they paste on each platform, each made only when asked.
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // Qt's clipboard makes the bitmaps (CF_DIB, CF_DIBV5; TIFF) from its own image format
    EXPECT_EQ(mime.formats(),
              QStringList({PictureMimeData::PrivateFormat, QStringLiteral("image/png"),
                           QStringLiteral("application/x-qt-image")}));
#else
    EXPECT_EQ(mime.formats(),
              QStringList({PictureMimeData::PrivateFormat, QStringLiteral("image/png")}));
#endif
}

} // namespace
