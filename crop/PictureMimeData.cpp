#include "PictureMimeData.h"

#include "PictureLimits.h"

#include <QtEndian>
#include <cstring>
#include <png.h>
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

QStringList PictureMimeData::formats() const {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // Programs there paste bitmaps (CF_DIB and CF_DIBV5, TIFF), which Qt's clipboard makes only
    // from its own image format, and only when a program asks for them.
    return {PrivateFormat, PngFormat, QtImageFormat};
#else
    // Programs here paste image/png. Qt's own image format is left out of the list, though asked
    // for by name it is there: listed, it would offer every format Qt can write, each encoded on
    // the window thread when asked for, and a clipboard keeper taking the picture over at exit
    // asks for all of them.
    return {PrivateFormat, PngFormat};
#endif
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

void appendToArray(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void flushNothing(png_structp) {}

void failWithoutMessage(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void warnNobody(png_structp, png_const_charp) {}

// libpng's state, kept apart from the function that may jump back out of libpng, so that no
// object with a destructor lies between the jump and its target.
struct PngJob {
    const QImage& picture; // Format_RGB32 or Format_ARGB32
    QByteArray* out;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

bool runPng(PngJob& job) {
    if (setjmp(png_jmpbuf(job.png)))
        return false;
    const bool alpha = job.picture.format() == QImage::Format_ARGB32;
    png_set_write_fn(job.png, job.out, appendToArray, flushNothing);
    png_set_IHDR(job.png, job.info, png_uint_32(job.picture.width()),
                 png_uint_32(job.picture.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng at its fastest: one filter for every row, none weighed against another; zlib's
    // quickest level, coding bytes alone without searching for repeats (on a photo's noisy rows
    // the search costs more than it saves); large pieces of output at a time. The filter is Sub,
    // not None: it costs a subtraction a byte, and a photo's rows then code to fewer bytes.
    png_set_filter(job.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(job.png, Z_BEST_SPEED);
    png_set_compression_strategy(job.png, Z_HUFFMAN_ONLY);
    png_set_compression_buffer_size(job.png, size_t(1) << 18);
    png_write_info(job.png, job.info);
    // The rows go in as they lie in memory: 0xAARRGGBB words, whose byte order is the machine's.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(job.png);
    if (!alpha)
        png_set_filler(job.png, 0, PNG_FILLER_AFTER);
#else
    if (alpha)
        png_set_swap_alpha(job.png);
    else
        png_set_filler(job.png, 0, PNG_FILLER_BEFORE);
#endif
    for (int y = 0; y < job.picture.height(); ++y)
        png_write_row(job.png, const_cast<png_bytep>(job.picture.constScanLine(y)));
    png_write_end(job.png, job.info);
    return true;
}

} // namespace

// PNG for other programs, made by libpng at its fastest: the clipboard's copy lives only until
// the next copy, so the moment the window waits for it matters more than its last bytes.
QByteArray PictureMimeData::FastPng(const QImage& Picture) {
    if (Picture.isNull())
        return QByteArray();
    const bool alpha = Picture.hasAlphaChannel();
    const QImage p = Picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (p.isNull())
        return QByteArray();
    QByteArray png;
    PngJob job{p, &png};
    job.png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failWithoutMessage, warnNobody);
    if (!job.png)
        return QByteArray();
    job.info = png_create_info_struct(job.png);
    const bool ok = job.info && runPng(job);
    png_destroy_write_struct(&job.png, &job.info);
    if (!ok)
        return QByteArray();
    return png;
}
