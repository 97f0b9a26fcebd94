// libFuzzer target: any APP1 payload, as a camera or a damaged file may give it, is read and
// rewritten upright without reading or writing outside it.

#include "ExifData.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input is tried as an EXIF segment, so the fuzzer need not find the header first.
    const QByteArray segment =
        QByteArray("Exif\0\0", 6) + QByteArray(reinterpret_cast<const char*>(data), int(size));
    kv::ExifData exif;
    if (kv::ExifData::parse(segment, exif)) {
        if (exif.orientation < 1 || exif.orientation > 8 || exif.thumbnail.size() > segment.size())
            std::abort();
    }
    const QByteArray upright = kv::ExifData::withUprightOrientation(segment);
    if (upright.size() != segment.size())
        std::abort();
    kv::ExifData after;
    if (kv::ExifData::parse(upright, after) && after.orientation != 1)
        std::abort();
    // Written again beside another picture, with a new thumbnail: still upright, and never
    // longer than a segment may be unless it already was.
    const QByteArray thumbnail(200, 'T');
    const QByteArray written = kv::ExifData::forWrittenPicture(segment, QSize(48, 32), thumbnail);
    if (written.size() > qMax<qsizetype>(segment.size(), 65533))
        std::abort();
    kv::ExifData rewritten;
    if (kv::ExifData::parse(written, rewritten) && rewritten.orientation != 1)
        std::abort();
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                           QByteArray(reinterpret_cast<const char*>(data), int(size));
    kv::XmpForWrittenPicture(xmp, QSize(48, 32));
    return 0;
}
