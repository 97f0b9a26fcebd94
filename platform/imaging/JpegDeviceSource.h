#pragma once
// A libjpeg data source that reads a QIODevice in blocks as the decoder asks for data.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

class QIODevice;

namespace kv {

// Makes cinfo read from device's current position. The source lives in the decoder's own
// memory pool and goes with jpeg_destroy_decompress; device must outlive the decode.
void SetJpegDeviceSource(jpeg_decompress_struct& cinfo, QIODevice& device);

} // namespace kv
