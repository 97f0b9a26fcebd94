#pragma once
// OpenJPEG alone, reading a JP2 file or a codestream from memory: the library doing the work
// the programs' own reader hands it, timed beside that reader.

#include <QByteArray>

#include <algorithm>
#include <cstring>

#include <openjpeg.h>

namespace kvbench {

namespace openjpeg_alone {

struct Source {
    const QByteArray* data;
    OPJ_OFF_T pos;
};
inline OPJ_SIZE_T read(void* b, OPJ_SIZE_T n, void* u) {
    auto* s = static_cast<Source*>(u);
    const OPJ_OFF_T left = OPJ_OFF_T(s->data->size()) - s->pos;
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T k = std::min<OPJ_SIZE_T>(n, OPJ_SIZE_T(left));
    std::memcpy(b, s->data->constData() + s->pos, k);
    s->pos += OPJ_OFF_T(k);
    return k;
}
inline OPJ_OFF_T skip(OPJ_OFF_T n, void* u) {
    auto* s = static_cast<Source*>(u);
    const OPJ_OFF_T to = std::clamp<OPJ_OFF_T>(s->pos + n, 0, OPJ_OFF_T(s->data->size()));
    const OPJ_OFF_T moved = to - s->pos;
    s->pos = to;
    return moved;
}
inline OPJ_BOOL seek(OPJ_OFF_T p, void* u) {
    static_cast<Source*>(u)->pos = p;
    return OPJ_TRUE;
}
inline void quiet(const char*, void*) {}

} // namespace openjpeg_alone

// The header, or the picture at a reduction, from the same bytes; strict refuses a codestream
// that ends before its packets do, as the programs' reader asks.
inline bool OpenJpegRead(const QByteArray& data, bool decode, OPJ_UINT32 reduce,
                         bool strict = false) {
    using namespace openjpeg_alone;
    Source src{&data, 0};
    opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    opj_stream_set_user_data(stream, &src, nullptr);
    opj_stream_set_user_data_length(stream, OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream, read);
    opj_stream_set_skip_function(stream, skip);
    opj_stream_set_seek_function(stream, seek);
    const bool jp2 = data.size() > 4 && data.at(4) == 'j' && data.at(5) == 'P';
    opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    params.cp_reduce = reduce;
    opj_setup_decoder(codec, &params);
    if (strict)
        opj_decoder_set_strict_mode(codec, OPJ_TRUE);
    opj_image_t* image = nullptr;
    bool ok = opj_read_header(stream, codec, &image);
    if (ok && decode)
        ok = opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

} // namespace kvbench
