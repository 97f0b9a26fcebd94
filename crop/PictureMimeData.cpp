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

// The rows go into the PNG unfiltered and stored, not deflated: a 24-megapixel picture is then
// a copy with two checksums, a tenth of a second, where Qt's encoder, even at its lowest level,
// weighs five filters for every row and takes seconds on the window thread.
QByteArray PictureMimeData::FastPng(const QImage& Picture) {
    if (Picture.isNull())
        return QByteArray();
    const bool alpha = Picture.hasAlphaChannel();
    const QImage p = Picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = p.width(), h = p.height(), channels = alpha ? 4 : 3;
    const qsizetype rowBytes = 1 + qsizetype(w) * channels; // filter byte, then the pixels
    const qsizetype raw = rowBytes * h;

    z_stream z{};
    if (deflateInit(&z, Z_NO_COMPRESSION) != Z_OK)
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
    QByteArray row(rowBytes, '\0');
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        auto* out = reinterpret_cast<uchar*>(row.data()) + 1;
        for (int x = 0; x < w; ++x, out += channels) {
            out[0] = uchar(qRed(in[x]));
            out[1] = uchar(qGreen(in[x]));
            out[2] = uchar(qBlue(in[x]));
            if (alpha)
                out[3] = uchar(qAlpha(in[x]));
        }
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = uInt(rowBytes);
        ok = deflate(&z, y + 1 == h ? Z_FINISH : Z_NO_FLUSH) == (y + 1 == h ? Z_STREAM_END : Z_OK);
    }
    const qsizetype dataSize = qsizetype(z.total_out);
    deflateEnd(&z);
    if (!ok)
        return QByteArray();
    png.resize(dataStart + dataSize);
    qToBigEndian<quint32>(quint32(dataSize), png.data() + start);
    endChunk(start);

    start = png.size();
    appendWord(0);
    png.append("IEND", 4);
    endChunk(start);
    return png;
}
