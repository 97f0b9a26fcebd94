#pragma once
// JPEG decoding and encoding on libjpeg-turbo, working on bytes in memory.

#include "TIOParams.h"

#include <QByteArray>
#include <QImage>

namespace kv {

// What a JPEG file says about itself, beside its pixels.
struct JpegFileInfo {
    JpegColorSpace colorSpace = JpegColorSpace::Unknown;
    bool progressive = false;
    QList<JpegMarker> markers;
    QSize size; // the full size in the file, whatever scale was decoded
};

// Decodes data into image: Format_Grayscale8 for grey files, Format_RGB32 for all others
// (CMYK and YCCK converted to RGB). scaleDenom (1, 2, 4 or 8) decodes at that fraction of the
// size in the DCT domain. Returns false for anything not decodable, truncated, or too large;
// image is then left untouched.
bool DecodeJpeg(const QByteArray& data, QImage& image, JpegFileInfo* info = nullptr,
                int scaleDenom = 1);

// Encodes image (which must be opaque) with quality 80 and baseline-compatible tables, in the
// colour model and coding the parameters name, with their kept markers. Throws kv::Error when
// libjpeg refuses.
QByteArray EncodeJpeg(const QImage& image, const TIOParams& params);

// True when data begins like a JPEG file.
bool LooksLikeJpeg(const QByteArray& data);

} // namespace kv
