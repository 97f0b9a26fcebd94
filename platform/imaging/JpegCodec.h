#pragma once
// JPEG decoding and encoding on libjpeg-turbo, working on bytes in memory.

#include "TIOParams.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

class QIODevice;

namespace kv {

// What a JPEG file says about itself, beside its pixels.
struct JpegFileInfo {
    JpegColorSpace colorSpace = JpegColorSpace::Unknown;
    bool progressive = false;
    QList<JpegMarker> markers;
    QSize size; // the full size in the file, whatever scale was decoded
};

// Decodes data into image: Format_Grayscale8 for grey files, Format_RGB32 for all others
// (CMYK and YCCK converted to RGB). A valid minimumSize decodes at the smallest DCT scale
// (1/8, 1/4, 1/2 or whole) that still covers it. Returns false for anything not decodable,
// truncated, or too large; image is then left untouched.
bool DecodeJpeg(const QByteArray& data, QImage& image, JpegFileInfo* info = nullptr,
                const QSize& minimumSize = QSize());

// The same, reading the data from device's current position as the decoder needs it, so that
// a file is never held whole beside its pixels.
bool DecodeJpeg(QIODevice& device, QImage& image, JpegFileInfo* info = nullptr,
                const QSize& minimumSize = QSize());

// Encodes image (which must be opaque) with quality 80 and baseline-compatible tables, in the
// colour model and coding the parameters name, with their kept markers; an EXIF segment among
// them says "upright", since pixels are always held the way they are shown. Throws kv::Error
// when libjpeg refuses.
QByteArray EncodeJpeg(const QImage& image, const TIOParams& params);

// True when data begins like a JPEG file.
bool LooksLikeJpeg(const QByteArray& data);

} // namespace kv
