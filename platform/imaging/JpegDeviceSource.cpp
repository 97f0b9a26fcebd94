#include "JpegDeviceSource.h"

#include <QIODevice>

#include <jerror.h>

namespace kv {

namespace {

// Feeds the decoder from a device in blocks, the way libjpeg's own stdio source does: at the end
// of the data it warns (which the decoder's message handler may turn into a refusal) and
// supplies an end marker, so a short file never makes the decoder wait or read stale bytes.
// Allocated raw from libjpeg's pool: every member is set in SetJpegDeviceSource.
struct DeviceSource {
    jpeg_source_mgr pub;
    QIODevice* device;
    bool ended; // the data is used up and the end marker supplied
    JOCTET buffer[64 * 1024];
};

void initDeviceSource(j_decompress_ptr) {}

boolean fillFromDevice(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<DeviceSource*>(cinfo->src);
    qint64 got = src->device->read(reinterpret_cast<char*>(src->buffer), sizeof src->buffer);
    if (got <= 0) {
        src->ended = true;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(got);
    return TRUE;
}

void skipInDevice(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<DeviceSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        fillFromDevice(cinfo);
        if (src->ended)
            return; // what follows is the supplied end marker
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void termDeviceSource(j_decompress_ptr) {}

} // namespace

void SetJpegDeviceSource(jpeg_decompress_struct& cinfo, QIODevice& device) {
    // Allocated from the decoder's own pool, so it goes with jpeg_destroy_decompress.
    auto* src = static_cast<DeviceSource*>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(DeviceSource)));
    src->device = &device;
    src->ended = false;
    src->pub.init_source = initDeviceSource;
    src->pub.fill_input_buffer = fillFromDevice;
    src->pub.skip_input_data = skipInDevice;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termDeviceSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo.src = &src->pub;
}

} // namespace kv
