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
    return 0;
}
