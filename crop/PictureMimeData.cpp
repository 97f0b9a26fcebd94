#include "PictureMimeData.h"

#include "PictureLimits.h"

#include <QBuffer>
#include <QtEndian>
#include <cstring>
#include <zlib.h>

const QString PictureMimeData::PrivateFormat = QStringLiteral("application/x-kestrum-picture");

namespace {

const QString PngFormat = QStringLiteral("image/png");
const QString QtImageFormat = QStringLiteral("application/x-qt-image");

// "KPX1", width, height, QImage format, all little-endian 32-bit; then the rows, packed.
constexpr char Magic[4] = {'K', 'P', 'X', '1'};
constexpr int HeaderSize = 16;

// The formats kept as they are: no colour table, whole bytes per pixel. Any other picture
// (palette, one bit a pixel) is widened first.
bool KeptFormat(QImage::Format f) {
    switch (f) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return true;
    default:
        return false;
    }
}

} // namespace

PictureMimeData::PictureMimeData(const QImage& Picture) : FPicture(Picture) {}

// Qt's own image format is left out of the list, though asked for by name it is there: listed,
// it would offer other programs every format Qt can write, each encoded on the window thread
// when asked for, and a clipboard keeper taking the picture over at exit asks for all of them.
QStringList PictureMimeData::formats() const {
    return {PrivateFormat, PngFormat};
}

bool PictureMimeData::hasFormat(const QString& MimeType) const {
    return MimeType == PrivateFormat || MimeType == PngFormat || MimeType == QtImageFormat;
}

QVariant PictureMimeData::retrieveData(const QString& MimeType, QMetaType Type) const {
    if (MimeType == PrivateFormat)
        return PackPicture(FPicture);
    if (MimeType == QtImageFormat && Type.id() == QMetaType::QImage)
        return FPicture;
    if (MimeType == PngFormat || MimeType == QtImageFormat) {
        if (FPng.isEmpty())
            FPng = FastPng(FPicture);
        return FPng;
    }
    return QVariant();
}

QByteArray PictureMimeData::PackPicture(const QImage& Picture) {
    if (Picture.isNull())
        return QByteArray();
    QImage p = Picture;
    if (!KeptFormat(p.format()))
        p = p.convertToFormat(p.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const qsizetype rowBytes = qsizetype(p.width()) * (p.depth() / 8);
    QByteArray data(HeaderSize + rowBytes * p.height(), Qt::Uninitialized);
    char* out = data.data();
    std::memcpy(out, Magic, 4);
    qToLittleEndian<quint32>(quint32(p.width()), out + 4);
    qToLittleEndian<quint32>(quint32(p.height()), out + 8);
    qToLittleEndian<quint32>(quint32(p.format()), out + 12);
    out += HeaderSize;
    for (int y = 0; y < p.height(); ++y, out += rowBytes)
        std::memcpy(out, p.constScanLine(y), size_t(rowBytes));
    return data;
}

QImage PictureMimeData::UnpackPicture(const QByteArray& Data) {
    if (Data.size() < HeaderSize || std::memcmp(Data.constData(), Magic, 4) != 0)
        return QImage();
    const char* in = Data.constData();
    const quint32 width = qFromLittleEndian<quint32>(in + 4);
    const quint32 height = qFromLittleEndian<quint32>(in + 8);
    const quint32 format = qFromLittleEndian<quint32>(in + 12);
    if (format >= quint32(QImage::NImageFormats) || !KeptFormat(QImage::Format(format)) ||
        !kv::PictureSizeAllowed(width, height))
        return QImage();
    const int depth = QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
    const qsizetype rowBytes = qsizetype(width) * (depth / 8);
    if (Data.size() != HeaderSize + rowBytes * qsizetype(height))
        return QImage();
    QImage picture(int(width), int(height), static_cast<QImage::Format>(format));
    if (picture.isNull())
        return QImage();
    in += HeaderSize;
    for (int y = 0; y < int(height); ++y, in += rowBytes)
        std::memcpy(picture.scanLine(y), in, size_t(rowBytes));
    return picture;
}

namespace {

// One row as the PNG holds it: the filter byte (none), then red, green, blue (and alpha).
void PackPngRow(const QImage& p, int y, bool alpha, uchar* out) {
    *out++ = 0;
    const auto* in = reinterpret_cast<const QRgb*>(p.constScanLine(y));
    for (int x = 0, w = p.width(); x < w; ++x) {
        *out++ = uchar(qRed(in[x]));
        *out++ = uchar(qGreen(in[x]));
        *out++ = uchar(qBlue(in[x]));
        if (alpha)
            *out++ = uchar(qAlpha(in[x]));
    }
}

// zlib's fastest level where a sample of the rows shrinks to a third: drawings, screenshots and
// smooth gradients deflate there about as fast as they are stored, and the other program then
// takes a tenth of the bytes. A photo's noise hardly shrinks and costs seconds to deflate: it is
// stored, which costs the same whatever the picture holds.
int PngLevel(const QImage& p, bool alpha, qsizetype rowBytes) {
    const int step = 64;
    QByteArray sample((p.height() + step - 1) / step * rowBytes, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(sample.data());
    for (int y = 0; y < p.height(); y += step, out += rowBytes)
        PackPngRow(p, y, alpha, out);
    uLongf packed = compressBound(uLong(sample.size()));
    QByteArray scratch(qsizetype(packed), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(scratch.data()), &packed,
                  reinterpret_cast<const Bytef*>(sample.constData()), uLong(sample.size()),
                  Z_BEST_SPEED) != Z_OK)
        return Z_NO_COMPRESSION;
    return qsizetype(packed) * 3 <= sample.size() ? Z_BEST_SPEED : Z_NO_COMPRESSION;
}

} // namespace

// Written by hand, unfiltered, at zlib's fastest level or stored: a 24-megapixel picture then
// costs about what copying its bytes does, where Qt's encoder, even at its lowest level, weighs
// five filters for every row and takes seconds on the window thread.
QByteArray PictureMimeData::FastPng(const QImage& Picture) {
    if (Picture.isNull())
        return QByteArray();
    const bool alpha = Picture.hasAlphaChannel();
    const QImage p = Picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = p.width(), h = p.height(), channels = alpha ? 4 : 3;
    const qsizetype rowBytes = 1 + qsizetype(w) * channels; // filter byte, then the pixels
    const qsizetype raw = rowBytes * h;

    z_stream z{};
    if (deflateInit(&z, PngLevel(p, alpha, rowBytes)) != Z_OK)
        return QByteArray();
    const qsizetype bound = qsizetype(deflateBound(&z, uLong(raw)));
    QByteArray png;
    png.reserve(8 + 25 + 12 + bound + 12);
    png.append("\x89PNG\r\n\x1a\n", 8);

    const auto appendWord = [&png](quint32 v) {
        char b[4];
        qToBigEndian<quint32>(v, b);
        png.append(b, 4);
    };
    const auto endChunk = [&png, &appendWord](qsizetype start) {
        // the CRC covers the chunk's type and data, not its length
        const auto* data = reinterpret_cast<const Bytef*>(png.constData() + start + 4);
        appendWord(quint32(crc32(0, data, uInt(png.size() - start - 4))));
    };

    qsizetype start = png.size();
    appendWord(13);
    png.append("IHDR", 4);
    appendWord(quint32(w));
    appendWord(quint32(h));
    png.append(char(8));             // bits a channel
    png.append(char(alpha ? 6 : 2)); // RGBA or RGB
    png.append("\0\0\0", 3);         // deflate, adaptive filtering, no interlace
    endChunk(start);

    start = png.size();
    appendWord(0); // the length, known once the rows are in
    png.append("IDAT", 4);
    const qsizetype dataStart = png.size();
    png.resize(dataStart + bound);
    z.next_out = reinterpret_cast<Bytef*>(png.data() + dataStart);
    z.avail_out = uInt(bound);
    QByteArray row(rowBytes, Qt::Uninitialized);
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        PackPngRow(p, y, alpha, reinterpret_cast<uchar*>(row.data()));
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = uInt(rowBytes);
        const bool last = y + 1 == h;
        ok = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH) == (last ? Z_STREAM_END : Z_OK);
    }
    const qsizetype dataSize = qsizetype(z.total_out);
    deflateEnd(&z);
    if (!ok)
        return QByteArray();
    png.resize(dataStart + dataSize);
    if (dataSize < bound / 2)
        png.squeeze(); // a deflated picture gives back the room kept for storing it
    qToBigEndian<quint32>(quint32(dataSize), png.data() + start);
    endChunk(start);

    start = png.size();
    appendWord(0);
    png.append("IEND", 4);
    endChunk(start);
    return png;
}
