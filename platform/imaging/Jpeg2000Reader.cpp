#include "Jpeg2000Reader.h"

#include "DecodeBudget.h"
#include "PictureLimits.h"

#include <openjpeg.h>
#include <opj_config.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace kv {

namespace {

const char Jp2Signature[] = "\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A";
const char J2kSignature[] = "\xFF\x4F\xFF\x51";

bool isJp2(const QByteArray& data) {
    return data.startsWith(QByteArray(Jp2Signature, 12));
}
bool isJ2k(const QByteArray& data) {
    return data.startsWith(QByteArray(J2kSignature, 4));
}

struct MemoryStream {
    const QByteArray& data;
    OPJ_OFF_T pos = 0;
};

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const OPJ_OFF_T left = OPJ_OFF_T(s->data.size()) - s->pos;
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const OPJ_SIZE_T n = std::min<OPJ_SIZE_T>(count, OPJ_SIZE_T(left));
    std::memcpy(buffer, s->data.constData() + s->pos, n);
    s->pos += OPJ_OFF_T(n);
    return n;
}

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const OPJ_OFF_T target = std::clamp<OPJ_OFF_T>(s->pos + count, 0, OPJ_OFF_T(s->data.size()));
    const OPJ_OFF_T moved = target - s->pos;
    s->pos = target;
    return moved;
}

OPJ_BOOL seekTo(OPJ_OFF_T pos, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (pos < 0 || pos > OPJ_OFF_T(s->data.size()))
        return OPJ_FALSE;
    s->pos = pos;
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

// One component's sample at picture position (x, y), scaled to 0..255.
struct ComponentReader {
    const opj_image_comp_t* comp = nullptr;
    int shift = 0;
    int offset = 0;
    int maxValue = 255;

    explicit ComponentReader(const opj_image_comp_t* c) : comp(c) {
        offset = c->sgnd ? (1 << (c->prec - 1)) : 0;
        maxValue = int((1u << std::min<OPJ_UINT32>(c->prec, 30)) - 1);
    }
    int at(int x, int y) const {
        const int cx = std::min(int(x / int(comp->dx)), int(comp->w) - 1);
        const int cy = std::min(int(y / int(comp->dy)), int(comp->h) - 1);
        const long long v = (long long)comp->data[size_t(cy) * comp->w + size_t(cx)] + offset;
        if (comp->prec == 8)
            return int(std::clamp<long long>(v, 0, 255));
        return int(std::clamp<long long>((v * 255 + maxValue / 2) / maxValue, 0, 255));
    }
};

inline int clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// The usual picture: every component eight unsigned bits at the picture's own size. Its samples
// are copied row by row instead of looked up one at a time, which for a large picture costs
// more than the decoding itself. False, with out untouched, for any other layout.
bool copyPlainSamples(const opj_image_t& img, QImage& out) {
    const int n = int(img.numcomps);
    for (int i = 0; i < n; ++i) {
        const opj_image_comp_t& c = img.comps[i];
        if (c.dx != 1 || c.dy != 1 || c.prec != 8 || c.sgnd || int(c.w) != out.width() ||
            int(c.h) != out.height())
            return false;
    }
    const int w = out.width();
    const bool alpha = n == 2 || n == 4;
    for (int y = 0; y < out.height(); ++y) {
        const size_t at = size_t(y) * size_t(w);
        const OPJ_INT32* s0 = img.comps[0].data + at;
        if (out.format() == QImage::Format_Grayscale8) {
            uchar* line = out.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[x] = uchar(clamp255(s0[x]));
            continue;
        }
        const OPJ_INT32* s1 = img.comps[std::min(1, n - 1)].data + at;
        const OPJ_INT32* s2 = img.comps[std::min(2, n - 1)].data + at;
        const OPJ_INT32* sa = img.comps[n - 1].data + at;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = clamp255(s0[x]);
            const int g = n <= 2 ? r : clamp255(s1[x]);
            const int b = n <= 2 ? r : clamp255(s2[x]);
            line[x] = qRgba(r, g, b, alpha ? clamp255(sa[x]) : 255);
        }
    }
    return true;
}

// Every tile has at least one tile-part, and a tile-part at least its start-of-tile and
// start-of-data markers. A file too short to hold all the tiles its header claims is cut off
// or lying; the decoder would otherwise take it as a picture of that whole size, mostly
// blank, at four bytes a sample per component (gigabytes from a file of a few hundred
// bytes).
constexpr qint64 MinTilePartBytes = 12 + 2; // SOT segment and SOD marker

bool holdsAllTiles(opj_codec_t* codec, qint64 fileBytes) {
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info)
        return false;
    const qint64 tiles = qint64(info->tw) * qint64(info->th);
    opj_destroy_cstr_info(&info);
    return tiles > 0 && tiles <= fileBytes / MinTilePartBytes;
}

quint32 bigEndian32(const QByteArray& data, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(data.constData()) + at;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The same test read straight from the size segment, before the decoder sets up each tile
// its header claims (hundreds of megabytes for a picture claiming tens of thousands of them).
// A size segment that cannot be found or read is left for the decoder to judge.
bool mayHoldAllTiles(const QByteArray& data) {
    const qsizetype siz = data.indexOf(QByteArray("\xFF\x4F\xFF\x51", 4));
    if (siz < 0 || data.size() < siz + 2 + 38)
        return true;
    const qsizetype at = siz + 2; // the segment after SOC
    const qint64 xsiz = bigEndian32(data, at + 6), ysiz = bigEndian32(data, at + 10);
    const qint64 xtsiz = bigEndian32(data, at + 22), ytsiz = bigEndian32(data, at + 26);
    const qint64 xtosiz = bigEndian32(data, at + 30), ytosiz = bigEndian32(data, at + 34);
    if (xtsiz == 0 || ytsiz == 0 || xsiz <= xtosiz || ysiz <= ytosiz)
        return true;
    const qint64 most = qint64(data.size()) / MinTilePartBytes;
    const qint64 across = (xsiz - xtosiz + xtsiz - 1) / xtsiz;
    const qint64 down = (ysiz - ytosiz + ytsiz - 1) / ytsiz;
    return across <= most && across * down <= most; // the first test keeps the product small
}

// A decoder takes the samples a codestream does not hold as zeros, so a file of a few hundred
// bytes may stand for a picture of gigabytes (one valid small tile whose size segment claims a
// huge one). Up to this many samples cost a moment and well under the memory budget whatever the
// data; past it, each byte of the file may stand for SamplesPerByte samples, far more than
// any real picture compresses to.
constexpr qint64 FreeSamples = qint64(1) << 25;
constexpr qint64 SamplesPerByte = 16384;

qint64 componentSamples(const opj_image_t& img, OPJ_UINT32 reduce) {
    qint64 samples = 0;
    for (OPJ_UINT32 i = 0; i < img.numcomps; ++i) {
        const opj_image_comp_t& c = img.comps[i];
        const qint64 w = (qint64(c.w) + (qint64(1) << reduce) - 1) >> reduce;
        const qint64 h = (qint64(c.h) + (qint64(1) << reduce) - 1) >> reduce;
        samples += w * h;
    }
    return samples;
}

bool dataMayHoldSamples(const opj_image_t& img, qint64 fileBytes) {
    return componentSamples(img, 0) <= FreeSamples + SamplesPerByte * fileBytes;
}

// The fewest resolution levels every component of the main header holds.
OPJ_UINT32 resolutionLevels(opj_codec_t* codec, OPJ_UINT32 components) {
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info)
        return 1;
    OPJ_UINT32 levels = 33;
    if (info->m_default_tile_info.tccp_info)
        for (OPJ_UINT32 i = 0; i < components; ++i)
            levels = std::min(levels, info->m_default_tile_info.tccp_info[i].numresolutions);
    opj_destroy_cstr_info(&info);
    return levels == 33 ? 1 : std::max<OPJ_UINT32>(levels, 1);
}

qint64 reducedSide(qint64 from, qint64 to, OPJ_UINT32 reduce) {
    const qint64 step = qint64(1) << reduce;
    return (to + step - 1) / step - (from + step - 1) / step;
}

// The size of the picture shrunk to fit box, never grown.
QSize fittedSize(const opj_image_t& img, const QSize& box) {
    const qint64 w = qint64(img.x1) - img.x0, h = qint64(img.y1) - img.y0;
    const double scale =
        std::min({1.0, double(box.width()) / double(w), double(box.height()) / double(h)});
    return QSize(int(std::max<qint64>(1, qint64(std::ceil(double(w) * scale)))),
                 int(std::max<qint64>(1, qint64(std::ceil(double(h) * scale)))));
}

// The number of levels to leave out: the most that still keeps the picture at least as large
// as wanted.
OPJ_UINT32 reductionFor(const opj_image_t& img, const QSize& wanted, OPJ_UINT32 levels) {
    OPJ_UINT32 reduce = 0;
    while (reduce + 1 < levels && reduce + 1 < 31 &&
           reducedSide(img.x0, img.x1, reduce + 1) >= wanted.width() &&
           reducedSide(img.y0, img.y1, reduce + 1) >= wanted.height())
        ++reduce;
    return reduce;
}

} // namespace

bool LooksLikeJpeg2000(const QByteArray& data) {
    return isJp2(data) || isJ2k(data);
}

namespace {

// With image null, reads the header only.
bool decodeInto(const QByteArray& data, QImage* image, const QSize& box, QSize* fullSize) {
    const OPJ_CODEC_FORMAT format =
        isJp2(data) ? OPJ_CODEC_JP2 : (isJ2k(data) ? OPJ_CODEC_J2K : OPJ_CODEC_UNKNOWN);
    if (format == OPJ_CODEC_UNKNOWN)
        return false;

    if (!mayHoldAllTiles(data))
        return false;

    MemoryStream source{data};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    if (!stream)
        return false;
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream.get(), readBytes);
    opj_stream_set_skip_function(stream.get(), skipBytes);
    opj_stream_set_seek_function(stream.get(), seekTo);

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(format));
    if (!codec)
        return false;
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return false;
#if OPJ_VERSION_MAJOR > 2 || (OPJ_VERSION_MAJOR == 2 && OPJ_VERSION_MINOR >= 5)
    // A codestream that ends before its packets do is refused rather than decoded as far as it
    // goes with the rest taken as zeros. Older libraries lack the switch; the sample bound below
    // still keeps such files from costing more than a moment.
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
#endif

    opj_image_t* rawHeader = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &rawHeader))
        return false;
    std::unique_ptr<opj_image_t, ImageDeleter> img(rawHeader);
    const qint64 width = qint64(img->x1) - qint64(img->x0);
    const qint64 height = qint64(img->y1) - qint64(img->y0);
    if (fullSize && width > 0 && height > 0 && width <= INT_MAX && height <= INT_MAX)
        *fullSize = QSize(int(width), int(height));
    if (!image)
        return true;
    if (!PictureSizeAllowed(width, height) || img->numcomps == 0 || img->numcomps > 4)
        return false;
    if (!holdsAllTiles(codec.get(), data.size()) || !dataMayHoldSamples(*img, data.size()))
        return false;

    OPJ_UINT32 reduce = 0;
    QSize finished{int(width), int(height)};
    if (box.isValid()) {
        finished = fittedSize(*img, box);
        reduce = reductionFor(*img, finished, resolutionLevels(codec.get(), img->numcomps));
        if (reduce > 0 && !opj_set_decoded_resolution_factor(codec.get(), reduce))
            return false;
    }
    const qint64 outWidth = reducedSide(img->x0, img->x1, reduce);
    const qint64 outHeight = reducedSide(img->y0, img->y1, reduce);
    // The decoder holds every sample of the level it decodes at four bytes; the budget follows
    // the picture finally made (a thumbnail's, when a box is given), so a file without levels to
    // leave out cannot take a whole picture's memory for a thumbnail.
    const qint64 finishedBytes =
        qint64(finished.width()) * finished.height() * (img->numcomps == 1 ? 1 : 4);
    if (componentSamples(*img, reduce) * 4 > DecodeBudgetBytes(finishedBytes))
        return false;

    if (!opj_decode(codec.get(), stream.get(), img.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        return false;

    for (OPJ_UINT32 i = 0; i < img->numcomps; ++i) {
        const opj_image_comp_t& c = img->comps[i];
        if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31)
            return false;
    }

    const int w = int(outWidth), h = int(outHeight);
    if (w <= 0 || h <= 0)
        return false;
    const int n = int(img->numcomps);
    const bool grey = n <= 2;
    const bool alpha = n == 2 || n == 4;
    QImage out(w, h,
               grey && !alpha ? QImage::Format_Grayscale8
                              : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    if (out.isNull())
        return false;
    const bool ycc = img->color_space == OPJ_CLRSPC_SYCC && n >= 3;
    if (!ycc && copyPlainSamples(*img, out)) {
        *image = std::move(out);
        return true;
    }
    ComponentReader c0(&img->comps[0]);
    ComponentReader c1(&img->comps[std::min(1, n - 1)]);
    ComponentReader c2(&img->comps[std::min(2, n - 1)]);
    ComponentReader ca(&img->comps[n - 1]);
    for (int y = 0; y < h; ++y) {
        if (grey && !alpha) {
            uchar* line = out.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[x] = uchar(c0.at(x, y));
            continue;
        }
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int r, g, b;
            if (grey) {
                r = g = b = c0.at(x, y);
            } else if (ycc) {
                const int Y = c0.at(x, y), cb = c1.at(x, y) - 128, cr = c2.at(x, y) - 128;
                r = clamp255(Y + ((91881 * cr + 32768) >> 16));
                g = clamp255(Y - ((22554 * cb + 46802 * cr + 32768) >> 16));
                b = clamp255(Y + ((116130 * cb + 32768) >> 16));
            } else {
                r = c0.at(x, y);
                g = c1.at(x, y);
                b = c2.at(x, y);
            }
            line[x] = qRgba(r, g, b, alpha ? ca.at(x, y) : 255);
        }
    }
    *image = std::move(out);
    return true;
}

} // namespace

bool DecodeJpeg2000(const QByteArray& data, QImage& image, const QSize& box, QSize* fullSize) {
    return decodeInto(data, &image, box, fullSize);
}

QSize Jpeg2000Size(const QByteArray& data) {
    QSize size;
    decodeInto(data, nullptr, QSize(), &size);
    return size;
}

} // namespace kv
