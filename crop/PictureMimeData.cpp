#include "PictureMimeData.h"

#include "PictureLimits.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <cstring>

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

QByteArray PictureMimeData::FastPng(const QImage& Picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt maps quality to zlib's level: 100 stores the rows without deflating them at all.
    writer.setQuality(100);
    if (!writer.write(Picture))
        return QByteArray();
    return png;
}
