// libFuzzer target: the structure checks that judge a picture file before any reader takes memory
// for it (the completeness and claimed-size checks of the formats read through Qt, the JPEG scan
// tally, the JPEG 2000 layout and its cost) read nothing outside the file, never overflow, and
// give the same answer however the bytes arrive.

#include "Jpeg2000Layout.h"
#include "JpegDataCheck.h"
#include "PictureCompleteness.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void checkJpeg2000(const QByteArray& data) {
    kv::Jpeg2000Layout layout;
    if (!kv::ReadJpeg2000Layout(data, layout))
        return;
    if (layout.codestreamAt < 0 || layout.codestreamBytes < 0 ||
        layout.codestreamAt + layout.codestreamBytes > data.size() || layout.components.empty() ||
        layout.width() <= 0 || layout.height() <= 0 || layout.tiles() <= 0 ||
        layout.tiles() > 65535)
        std::abort();
    // The reader weighs the cost only of what it may decode at all, as here.
    if (layout.components.size() > 4 || layout.tiles() > layout.codestreamBytes / 14)
        return;
    const kv::Jpeg2000Cost cost = kv::EstimateJpeg2000Cost(layout);
    if (!std::isfinite(cost.structures) || cost.structures < 0 ||
        !std::isfinite(cost.headerBytes) || !std::isfinite(cost.largestTileBytes) ||
        cost.fewestResolutions < 1 || cost.fewestResolutions > 33)
        std::abort();
}

void checkJpegTally(const QByteArray& data) {
    kv::JpegScanTally whole;
    whole.feed(data);
    // The same bytes in pieces whose sizes come from the data itself.
    kv::JpegScanTally pieces;
    const qsizetype step = data.isEmpty() ? 1 : 1 + uchar(data.at(0)) % 61;
    for (qsizetype at = 0; at < data.size(); at += step)
        pieces.feed(data.constData() + at, qMin(step, data.size() - at));
    if (whole.codedBytes() != pieces.codedBytes() ||
        whole.blocksToDecode() != pieces.blocksToDecode() || whole.scans() != pieces.scans() ||
        whole.dataCanHoldScans() != pieces.dataCanHoldScans() || whole.codedBytes() < 0 ||
        whole.codedBytes() > data.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    for (const char* format : {"bmp", "gif", "xbm", "tga"})
        kv::PictureDataComplete(bytes, format);
    checkJpeg2000(bytes);
    checkJpegTally(bytes);
    return 0;
}
