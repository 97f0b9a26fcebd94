#include "Jpeg2000Reader.h"

#include "DecodeBudget.h"
#include "Jpeg2000Layout.h"
#include "PictureLimits.h"

#include <QElapsedTimer>

#include <openjpeg.h>
#include <opj_config.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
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
    // Asked at every read: the decoder reads each tile's data before decoding it, so a read that
    // fails ends the decode at the next tile.
    const std::function<bool()>* cancelled = nullptr;
};

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->cancelled && (*s->cancelled)())
        return OPJ_SIZE_T(-1);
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
// bytes), after setting up each of those tiles (hundreds of megabytes for tens of thousands).
constexpr qint64 MinTilePartBytes = 12 + 2; // SOT segment and SOD marker

// A decoder takes the samples a codestream does not hold as zeros, so a file of a few hundred
// bytes may stand for a picture of gigabytes (one valid small tile whose size segment claims a
// huge one). Up to this many samples cost a moment and well under the memory budget whatever the
// data; past it, each byte of the file may stand for SamplesPerByte samples, far more than
// any real picture compresses to.
constexpr qint64 FreeSamples = qint64(1) << 25;
constexpr qint64 SamplesPerByte = 16384;

// The same for the decoder's bookkeeping, weighed in code-blocks: a file may claim this many
// whatever its data (a moment and some tens of megabytes), and a few more for each of its bytes.
// A photograph coded with usual code-blocks of 32 x 32 or 64 x 64 samples needs well under one
// a byte; a file claiming tiny code-blocks or precincts over a large picture needs thousands.
constexpr double FreeStructures = 65536;
constexpr double StructuresPerByte = 4;

qint64 reducedSide(qint64 from, qint64 to, OPJ_UINT32 reduce) {
    const qint64 step = qint64(1) << reduce;
    return (to + step - 1) / step - (from + step - 1) / step;
}

// A component's side at a reduction: on the reference grid it covers every step-th sample.
qint64 componentSide(quint32 from, quint32 to, int step, OPJ_UINT32 reduce) {
    return reducedSide((qint64(from) + step - 1) / step, (qint64(to) + step - 1) / step, reduce);
}

qint64 componentSamples(const Jpeg2000Layout& l, OPJ_UINT32 reduce) {
    qint64 samples = 0;
    for (const Jpeg2000Layout::Component& c : l.components)
        samples +=
            componentSide(l.x0, l.x1, c.xStep, reduce) * componentSide(l.y0, l.y1, c.yStep, reduce);
    return samples;
}

// The size of the picture shrunk to fit box, never grown.
QSize fittedSize(const Jpeg2000Layout& l, const QSize& box) {
    const qint64 w = l.width(), h = l.height();
    const double scale =
        std::min({1.0, double(box.width()) / double(w), double(box.height()) / double(h)});
    return QSize(int(std::max<qint64>(1, qint64(std::ceil(double(w) * scale)))),
                 int(std::max<qint64>(1, qint64(std::ceil(double(h) * scale)))));
}

// The number of levels to leave out: the most that still keeps the picture at least as large
// as wanted.
OPJ_UINT32 reductionFor(const Jpeg2000Layout& l, const QSize& wanted, int resolutions) {
    OPJ_UINT32 reduce = 0;
    while (int(reduce) + 1 < resolutions && reduce + 1 < 31 &&
           reducedSide(l.x0, l.x1, reduce + 1) >= wanted.width() &&
           reducedSide(l.y0, l.y1, reduce + 1) >= wanted.height())
        ++reduce;
    return reduce;
}

// The decoded samples as a picture of width x height; null when they do not fill it.
QImage toPicture(const opj_image_t& img, int w, int h) {
    for (OPJ_UINT32 i = 0; i < img.numcomps; ++i) {
        const opj_image_comp_t& c = img.comps[i];
        if (!c.data || c.w == 0 || c.h == 0 || c.dx == 0 || c.dy == 0 || c.prec == 0 || c.prec > 31)
            return {};
    }
    const int n = int(img.numcomps);
    const bool grey = n <= 2;
    const bool alpha = n == 2 || n == 4;
    QImage out(w, h,
               grey && !alpha ? QImage::Format_Grayscale8
                              : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    if (out.isNull())
        return {};
    const bool ycc = img.color_space == OPJ_CLRSPC_SYCC && n >= 3;
    if (!ycc && copyPlainSamples(img, out))
        return out;
    ComponentReader c0(&img.comps[0]);
    ComponentReader c1(&img.comps[std::min(1, n - 1)]);
    ComponentReader c2(&img.comps[std::min(2, n - 1)]);
    ComponentReader ca(&img.comps[n - 1]);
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
    return out;
}

// Whether the file's own structure allows decoding it at all, and into what.
bool withinBudget(const Jpeg2000Layout& l, const QSize& finished, OPJ_UINT32 reduce) {
    const qint64 bytes = l.codestreamBytes;
    if (componentSamples(l, 0) > FreeSamples + SamplesPerByte * bytes)
        return false;
    const Jpeg2000Cost cost = EstimateJpeg2000Cost(l);
    if (cost.structures > FreeStructures + StructuresPerByte * double(bytes))
        return false;
    // The decoder holds every sample of the level it decodes at four bytes, and the bookkeeping
    // of every tile and of the tile it decodes; the budget follows the picture finally made (a
    // thumbnail's, when a box is given), so a file without levels to leave out cannot take a
    // whole picture's memory for a thumbnail.
    const qint64 finishedBytes =
        qint64(finished.width()) * finished.height() * (l.components.size() == 1 ? 1 : 4);
    const qint64 budget = DecodeBudgetBytes(finishedBytes);
    return componentSamples(l, reduce) * 4 <= budget &&
           cost.headerBytes + cost.largestTileBytes <= double(budget);
}

// Decoding a single tile in horizontal strips, with a look at cancelled between them, keeps a
// thumbnail that is no longer wanted from holding its thread for the whole decode. The decoder
// keeps what it has read of the tile from one strip to the next. Strips are sized by the time
// the ones before took, so that the look comes often whatever the machine's load and the
// file's coding; a decode of no more than FirstStripSamples (a thumbnail from a reduced level)
// is one strip.
constexpr qint64 FirstStripSamples = qint64(1) << 20;
constexpr qint64 StripMilliseconds = 10;

bool decodeInStrips(opj_codec_t* codec, opj_stream_t* stream, opj_image_t* img,
                    const Jpeg2000Layout& l, OPJ_UINT32 reduce, QImage& out,
                    const std::function<bool()>& cancelled) {
    const qint64 scale = qint64(1) << reduce;
    const qint64 rowSamples = qint64(out.width()) * qint64(l.components.size());
    qint64 rowsPerStrip = std::max<qint64>(1, FirstStripSamples / std::max<qint64>(1, rowSamples));
    if (rowsPerStrip < out.height()) // a first look at the speed
        rowsPerStrip = std::max<qint64>(1, rowsPerStrip / 16);
    qint64 outRow = 0;
    while (outRow < out.height()) {
        if (cancelled())
            return false;
        QElapsedTimer clock;
        clock.start();
        // Strip edges on the reference grid, at whole rows of the decoded level.
        const qint64 firstRow = (qint64(l.y0) + scale - 1) / scale + outRow;
        const qint64 rows = std::min<qint64>(rowsPerStrip, out.height() - outRow);
        const qint64 top = std::max<qint64>(l.y0, firstRow * scale);
        const qint64 bottom = std::min<qint64>(l.y1, (firstRow + rows) * scale);
        if (!opj_set_decode_area(codec, img, OPJ_INT32(l.x0), OPJ_INT32(top), OPJ_INT32(l.x1),
                                 OPJ_INT32(bottom)) ||
            !opj_decode(codec, stream, img))
            return false;
        const QImage strip = toPicture(*img, out.width(), int(rows));
        if (strip.isNull() || strip.format() != out.format() || int(img->comps[0].h) != int(rows) ||
            int(img->comps[0].w) != out.width())
            return false;
        for (int y = 0; y < int(rows); ++y)
            std::memcpy(out.scanLine(int(outRow) + y), strip.constScanLine(y),
                        size_t(out.bytesPerLine()));
        outRow += rows;
        const qint64 took = std::max<qint64>(1, clock.elapsed());
        rowsPerStrip = std::clamp<qint64>(rows * StripMilliseconds / took, 1, 4 * rows);
    }
    return opj_end_decompress(codec, stream);
}

// The tiles of a picture of several, one at a time with a look at cancelled before each, each
// copied to its place in out.
bool decodeTileByTile(opj_codec_t* codec, opj_stream_t* stream, opj_image_t* img,
                      const Jpeg2000Layout& l, OPJ_UINT32 reduce, QImage& out,
                      const std::function<bool()>& cancelled) {
    const qint64 scale = qint64(1) << reduce;
    const qint64 outX0 = (qint64(l.x0) + scale - 1) / scale;
    const qint64 outY0 = (qint64(l.y0) + scale - 1) / scale;
    const int bytesPerPixel = out.depth() / 8;
    for (qint64 tile = 0; tile < l.tiles(); ++tile) {
        if (cancelled())
            return false;
        if (!opj_get_decoded_tile(codec, stream, img, OPJ_UINT32(tile)))
            return false;
        const opj_image_comp_t& first = img->comps[0];
        // The tile's corner on the reference grid, its size at the level decoded.
        const qint64 left = (qint64(first.x0) + scale - 1) / scale - outX0;
        const qint64 top = (qint64(first.y0) + scale - 1) / scale - outY0;
        if (left < 0 || top < 0 || left + first.w > out.width() || top + first.h > out.height())
            return false;
        const QImage part = toPicture(*img, int(first.w), int(first.h));
        if (part.isNull() || part.format() != out.format())
            return false;
        for (int y = 0; y < part.height(); ++y)
            std::memcpy(out.scanLine(int(top) + y) + left * bytesPerPixel, part.constScanLine(y),
                        size_t(part.width()) * size_t(bytesPerPixel));
    }
    return true;
}

bool subsampled(const Jpeg2000Layout& l) {
    return std::any_of(
        l.components.begin(), l.components.end(),
        [](const Jpeg2000Layout::Component& c) { return c.xStep != 1 || c.yStep != 1; });
}

} // namespace

bool LooksLikeJpeg2000(const QByteArray& data) {
    return isJp2(data) || isJ2k(data);
}

bool DecodeJpeg2000(const QByteArray& data, QImage& image, const QSize& box, QSize* fullSize,
                    const std::function<bool()>& cancelled) {
    Jpeg2000Layout layout;
    if (!LooksLikeJpeg2000(data) || !ReadJpeg2000Layout(data, layout))
        return false;
    const qint64 width = layout.width(), height = layout.height();
    if (fullSize && width <= INT_MAX && height <= INT_MAX)
        *fullSize = QSize(int(width), int(height));
    // Everything the decoder would set up is weighed before it is asked to read anything.
    if (!PictureSizeAllowed(width, height) || layout.components.size() > 4 ||
        layout.tiles() > layout.codestreamBytes / MinTilePartBytes)
        return false;
    OPJ_UINT32 reduce = 0;
    QSize finished{int(width), int(height)};
    if (box.isValid()) {
        finished = fittedSize(layout, box);
        reduce = reductionFor(layout, finished, EstimateJpeg2000Cost(layout).fewestResolutions);
    }
    if (!withinBudget(layout, finished, reduce))
        return false;

    MemoryStream source{data, 0, cancelled ? &cancelled : nullptr};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(opj_stream_create(64 * 1024, OPJ_TRUE));
    if (!stream)
        return false;
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream.get(), readBytes);
    opj_stream_set_skip_function(stream.get(), skipBytes);
    opj_stream_set_seek_function(stream.get(), seekTo);

    std::unique_ptr<opj_codec_t, CodecDeleter> codec(
        opj_create_decompress(layout.jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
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
    // goes with the rest taken as zeros. Older libraries lack the switch; the sample bound
    // still keeps such files from costing more than a moment.
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
#endif

    opj_image_t* rawHeader = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &rawHeader))
        return false;
    std::unique_ptr<opj_image_t, ImageDeleter> img(rawHeader);
    // The budget above holds only for the picture the decoder reads as ours does.
    if (img->x0 != layout.x0 || img->y0 != layout.y0 || img->x1 != layout.x1 ||
        img->y1 != layout.y1 || img->numcomps != layout.components.size())
        return false;
    if (reduce > 0 && !opj_set_decoded_resolution_factor(codec.get(), reduce))
        return false;

    const int w = int(reducedSide(layout.x0, layout.x1, reduce));
    const int h = int(reducedSide(layout.y0, layout.y1, reduce));
    if (w <= 0 || h <= 0)
        return false;
    QImage out;
    if (cancelled && !subsampled(layout)) {
        const int n = int(layout.components.size());
        out = QImage(w, h,
                     n == 1 ? QImage::Format_Grayscale8
                            : (n == 2 || n == 4 ? QImage::Format_ARGB32 : QImage::Format_RGB32));
        if (out.isNull())
            return false;
        const bool decoded = layout.tiles() == 1
                                 ? decodeInStrips(codec.get(), stream.get(), img.get(), layout,
                                                  reduce, out, cancelled)
                                 : decodeTileByTile(codec.get(), stream.get(), img.get(), layout,
                                                    reduce, out, cancelled);
        if (!decoded)
            return false;
    } else {
        // Tiles are read one by one as they are decoded, so a cancelled read ends a picture of
        // several tiles soon after the tile under way.
        if (!opj_decode(codec.get(), stream.get(), img.get()) ||
            !opj_end_decompress(codec.get(), stream.get()))
            return false;
        out = toPicture(*img, w, h);
        if (out.isNull())
            return false;
    }
    image = std::move(out);
    return true;
}

QSize Jpeg2000Size(const QByteArray& data) {
    Jpeg2000Layout layout;
    if (!LooksLikeJpeg2000(data) || !ReadJpeg2000Layout(data, layout) || layout.width() > INT_MAX ||
        layout.height() > INT_MAX)
        return QSize();
    return QSize(int(layout.width()), int(layout.height()));
}

} // namespace kv
