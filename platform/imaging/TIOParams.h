#pragma once
// What a picture carries besides its pixels: where it came from and how to write it again.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kv {

enum class FileType { Unknown, Jpeg, Jpeg2000, Png, Bmp, Gif, Tiff, Other };

// The colour model of a JPEG file, as its frame header and markers give it.
enum class JpegColorSpace { Unknown, Grayscale, YCbCr, RGB, CMYK, YCCK };

// One marker segment kept from a JPEG file (APPn and COM), without its length bytes.
struct JpegMarker {
    int code = 0; // 0xE0..0xEF for APP0..APP15, 0xFE for COM
    QByteArray data;
    bool operator==(const JpegMarker& o) const { return code == o.code && data == o.data; }
};

struct TIOParams {
    QString FileName; // the file the picture was last loaded from or written to
    // Qualified: the member names repeat the type names, which unqualified use would shadow.
    kv::FileType FileType = kv::FileType::Unknown;
    // JPEG properties read from the file and used again when writing
    kv::JpegColorSpace JpegColorSpace = kv::JpegColorSpace::Unknown; // Unknown: write YCbCr
    bool JpegProgressive = false;
    QList<JpegMarker> JpegMarkers; // in file order; APP0 (JFIF) and APP14 (Adobe) included
};

} // namespace kv
