#pragma once
// JPEG decoding and encoding on libjpeg-turbo, working on bytes in memory.

#include "TIOParams.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

class QIODevice;

namespace kv {

// What a JPEG file says about itself, beside its pixels.
struct JpegFileInfo {
    JpegColorSpace colorSpace = JpegColorSpace::Unknown;
    bool progressive = false;
    QList<JpegMarker> markers;
    QSize size; // the full size in the file, whatever scale was decoded
    // The coefficients of the whole picture, which a file of several scans keeps until its last
    // one whatever scale is decoded; 0 for a file decoded row by row.
    qint64 coefficientBytes = 0;
};

struct JpegDecodeOptions {
    // Valid: decode at the smallest DCT scale n/8 (n = 1 to 8) that still covers this size, with
    // the fast inverse transform a reduced picture can afford.
    QSize minimumSize;
    // Asked all along the decode (before every row the decoder reads); true ends it, refused.
    // Called on the decoding thread; must not throw.
    std::function<bool()> cancelled;
};

// Decodes data into image: Format_Grayscale8 for grey files, Format_RGB32 for all others
// (CMYK and YCCK converted to RGB). Returns false for anything not decodable, too large, or
// whose data stops before its picture does (a cut-off file; a damaged restart interval is no
// cut, the picture goes on after it), or whose decode does far more work than its picture and
// data can need; image is then left untouched. Every view of a file decides through here, so
// that a file the preview refuses gets no thumbnail and the other way round.
bool DecodeJpeg(const QByteArray& data, QImage& image, JpegFileInfo* info = nullptr,
                const JpegDecodeOptions& options = {});

// The same, reading the data from device's current position as the decoder needs it, so that
// a file is never held whole beside its pixels.
bool DecodeJpeg(QIODevice& device, QImage& image, JpegFileInfo* info = nullptr,
                const JpegDecodeOptions& options = {});

// The header alone (up to the first scan), from device's current position; false when it cannot
// be read. Says nothing of whether the picture itself decodes.
bool ReadJpegHeader(QIODevice& device, JpegFileInfo& info);

// Encodes image (which must be opaque) with quality 80 and baseline-compatible tables, in the
// colour model and coding the parameters name, with their kept markers; an EXIF segment among
// them says "upright", since pixels are always held the way they are shown. Throws kv::Error
// when libjpeg refuses.
QByteArray EncodeJpeg(const QImage& image, const TIOParams& params);

// True when data begins like a JPEG file.
bool LooksLikeJpeg(const QByteArray& data);

} // namespace kv
