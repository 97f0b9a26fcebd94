#include "Jpeg2000Layout.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

constexpr int MaxLevels = 32;
constexpr int DefaultPrecinctLog = 15;

// Reads big-endian fields from a range of the file, never past its end.
class Cursor {
public:
    Cursor(const QByteArray& data, qsizetype at, qsizetype end)
        : m_data(reinterpret_cast<const uchar*>(data.constData())), m_at(at), m_end(end) {}
    qsizetype at() const { return m_at; }
    qsizetype left() const { return m_end - m_at; }
    bool has(qsizetype n) const { return n >= 0 && left() >= n; }
    quint32 u8() { return m_data[m_at++]; }
    quint32 u16() {
        const quint32 v = (quint32(m_data[m_at]) << 8) | m_data[m_at + 1];
        m_at += 2;
        return v;
    }
    quint32 u32() {
        const quint32 hi = u16();
        return (hi << 16) | u16();
    }
    quint64 u64() {
        const quint64 hi = u32();
        return (hi << 32) | u32();
    }
    void skip(qsizetype n) { m_at += n; }
    // The next n bytes on their own.
    Cursor take(qsizetype n) {
        Cursor part(*this);
        part.m_end = m_at + n;
        m_at += n;
        return part;
    }

private:
    const uchar* m_data;
    qsizetype m_at, m_end;
};

// The box structure of a JP2 file: the signature box, then boxes up to the contiguous
// codestream box. Only the top level is walked: the codestream is always a top-level box, and a
// byte pattern inside any other box (metadata, a preview of another format) is no codestream.
bool findCodestreamBox(const QByteArray& data, qsizetype& at, qsizetype& bytes) {
    Cursor c(data, 12, data.size());
    while (c.has(8)) {
        const qsizetype boxAt = c.at();
        quint64 length = c.u32();
        const quint32 type = c.u32();
        qsizetype header = 8;
        if (length == 1) {
            if (!c.has(8))
                return false;
            length = c.u64();
            header = 16;
        } else if (length == 0) {
            length = quint64(data.size() - boxAt); // the box runs to the end of the file
        }
        if (length < quint64(header))
            return false;
        const quint64 room = quint64(data.size() - boxAt);
        if (type == 0x6A703263) { // 'jp2c'
            // A box longer than the file is a file cut off: its codestream is what is there.
            at = boxAt + header;
            bytes = qsizetype(std::min(length, room)) - header;
            return true;
        }
        if (length > room)
            return false;
        c.skip(qsizetype(length) - header);
    }
    return false;
}

// The coding parameters shared by COD and COC segments (SPcod, SPcoc).
bool readCoding(Cursor& c, bool precinctsGiven, Jpeg2000Layout::Coding& out) {
    if (!c.has(5))
        return false;
    Jpeg2000Layout::Coding coding;
    coding.levels = int(c.u8());
    const int xcb = int(c.u8()), ycb = int(c.u8());
    c.skip(2); // code-block style and wavelet
    if (coding.levels > MaxLevels || xcb > 8 || ycb > 8 || xcb + ycb > 8)
        return false;
    coding.codeBlockWidthLog = xcb + 2;
    coding.codeBlockHeightLog = ycb + 2;
    if (precinctsGiven) {
        if (!c.has(coding.levels + 1))
            return false;
        for (int r = 0; r <= coding.levels; ++r) {
            const quint32 p = c.u8();
            coding.precinctWidthLog[r] = quint8(p & 0x0F);
            coding.precinctHeightLog[r] = quint8(p >> 4);
            // Only the lowest resolution may have precincts of a single sample.
            if (r > 0 && (coding.precinctWidthLog[r] == 0 || coding.precinctHeightLog[r] == 0))
                return false;
        }
    }
    out = coding;
    return true;
}

bool readSize(Cursor& c, Jpeg2000Layout& l) {
    if (!c.has(36))
        return false;
    c.skip(2); // capabilities
    l.x1 = c.u32();
    l.y1 = c.u32();
    l.x0 = c.u32();
    l.y0 = c.u32();
    l.tileWidth = c.u32();
    l.tileHeight = c.u32();
    l.tileX0 = c.u32();
    l.tileY0 = c.u32();
    const quint32 count = c.u16();
    if (count == 0 || count > 16384 || c.left() != qsizetype(count) * 3)
        return false;
    if (l.x0 >= l.x1 || l.y0 >= l.y1 || l.tileWidth == 0 || l.tileHeight == 0 || l.tileX0 > l.x0 ||
        l.tileY0 > l.y0 || quint64(l.tileX0) + l.tileWidth <= l.x0 ||
        quint64(l.tileY0) + l.tileHeight <= l.y0)
        return false;
    l.components.resize(count);
    for (Jpeg2000Layout::Component& comp : l.components) {
        const quint32 depth = c.u8();
        comp.isSigned = (depth & 0x80) != 0;
        comp.bits = int(depth & 0x7F) + 1;
        comp.xStep = int(c.u8());
        comp.yStep = int(c.u8());
        if (comp.bits > 38 || comp.xStep == 0 || comp.yStep == 0)
            return false;
    }
    return true;
}

// Which component a COC segment names: one byte, or two in a picture of more than 256.
bool readComponentIndex(Cursor& c, const Jpeg2000Layout& l, int& index) {
    const bool wide = l.components.size() > 256;
    if (!c.has(wide ? 2 : 1))
        return false;
    index = int(wide ? c.u16() : c.u8());
    return index < int(l.components.size());
}

bool readCodingSegment(Cursor& c, quint32 marker, const Jpeg2000Layout& l,
                       Jpeg2000Layout::Coding& coding, bool& hasDefault,
                       std::vector<std::pair<int, Jpeg2000Layout::Coding>>& byComponent,
                       int& layers) {
    if (marker == 0xFF52) { // COD
        if (!c.has(5))
            return false;
        const quint32 style = c.u8();
        c.skip(1); // progression order
        layers = int(c.u16());
        c.skip(1); // component transform
        if (layers == 0 || !readCoding(c, style & 1, coding))
            return false;
        hasDefault = true;
        return true;
    }
    int index = 0;
    if (!readComponentIndex(c, l, index) || !c.has(1))
        return false;
    const quint32 style = c.u8();
    Jpeg2000Layout::Coding own;
    if (!readCoding(c, style & 1, own))
        return false;
    byComponent.emplace_back(index, own);
    return true;
}

constexpr quint32 SOC = 0xFF4F, SIZ = 0xFF51, COD = 0xFF52, COC = 0xFF53, SOT = 0xFF90,
                  SOD = 0xFF93, EOC = 0xFFD9;

// Marker segments up to the marker that ends the header (SOT for the main header, SOD for a
// tile-part's); each segment's length is checked against the room it has.
template <typename Segment>
bool readSegments(Cursor& c, quint32 endMarker, const Segment& segment) {
    while (c.has(2)) {
        const quint32 marker = c.u16();
        if (marker == endMarker)
            return true;
        if ((marker >> 8) != 0xFF || !c.has(2))
            return false;
        const qsizetype length = qsizetype(c.u16());
        if (length < 2 || !c.has(length - 2))
            return false;
        Cursor body = c.take(length - 2);
        if (!segment(marker, body))
            return false;
    }
    return false;
}

} // namespace

Jpeg2000Layout::Coding::Coding() {
    std::memset(precinctWidthLog, DefaultPrecinctLog, sizeof precinctWidthLog);
    std::memset(precinctHeightLog, DefaultPrecinctLog, sizeof precinctHeightLog);
}

qint64 Jpeg2000Layout::tilesAcross() const {
    return tileWidth ? (qint64(x1) - tileX0 + tileWidth - 1) / tileWidth : 0;
}

qint64 Jpeg2000Layout::tilesDown() const {
    return tileHeight ? (qint64(y1) - tileY0 + tileHeight - 1) / tileHeight : 0;
}

const Jpeg2000Layout::Coding& Jpeg2000Layout::codingOf(int component,
                                                       const TileCoding* tile) const {
    // Later segments win: a tile's per-component choice over its default, that over the main
    // header's per-component choice, that over the main default.
    if (tile) {
        for (auto it = tile->byComponent.rbegin(); it != tile->byComponent.rend(); ++it)
            if (it->first == component)
                return it->second;
        if (tile->hasDefault)
            return tile->coding;
    }
    for (auto it = byComponent.rbegin(); it != byComponent.rend(); ++it)
        if (it->first == component)
            return it->second;
    return coding;
}

bool ReadJpeg2000Layout(const QByteArray& data, Jpeg2000Layout& out) {
    static const QByteArray jp2Signature("\x00\x00\x00\x0C\x6A\x50\x20\x20\x0D\x0A\x87\x0A", 12);
    Jpeg2000Layout l;
    l.codestreamBytes = data.size();
    if (data.startsWith(jp2Signature)) {
        l.jp2 = true;
        if (!findCodestreamBox(data, l.codestreamAt, l.codestreamBytes))
            return false;
    }
    const qsizetype end = l.codestreamAt + l.codestreamBytes;
    Cursor c(data, l.codestreamAt, end);
    if (!c.has(6) || c.u16() != SOC || c.u16() != SIZ)
        return false;
    {
        const qsizetype length = qsizetype(c.u16());
        if (length < 2 || !c.has(length - 2))
            return false;
        Cursor siz = c.take(length - 2);
        if (!readSize(siz, l))
            return false;
    }

    // Tiles are numbered in 16 bits.
    if (l.tiles() > 65535)
        return false;

    bool mainDefault = false;
    const bool mainRead = readSegments(c, SOT, [&](quint32 marker, Cursor& body) {
        if (marker != COD && marker != COC)
            return true;
        return readCodingSegment(body, marker, l, l.coding, mainDefault, l.byComponent, l.layers);
    });
    if (!mainRead || !mainDefault) // the default coding is mandatory
        return false;

    // Tile-parts, each found from the one before by its length. A tile's own coding segments
    // sit in its tile-part headers. The walk stops where the data does not go on as tile-parts
    // (the end of the codestream, a cut, trailing bytes), leaving the rest to the decoder.
    const qint64 tiles = l.tiles();
    qsizetype partAt = c.at() - 2;
    while (true) {
        Cursor part(data, partAt, end);
        if (!part.has(14) || part.u16() != SOT || part.u16() != 10)
            break;
        const quint32 tile = part.u16();
        const quint32 length = part.u32();
        part.skip(2); // tile-part index and count
        if (qint64(tile) >= tiles || (length != 0 && length < 14))
            return false;
        const qsizetype partEnd = length == 0 ? end : partAt + qsizetype(length);
        Cursor header(data, part.at(), std::min(partEnd, end));
        Jpeg2000Layout::TileCoding own;
        own.tile = tile;
        int layers = l.layers;
        const bool read = readSegments(header, SOD, [&](quint32 marker, Cursor& body) {
            if (marker != COD && marker != COC)
                return true;
            return readCodingSegment(body, marker, l, own.coding, own.hasDefault, own.byComponent,
                                     layers);
        });
        if (!read)
            break; // cut off inside the tile-part's header
        l.layers = std::max(l.layers, layers);
        if (own.hasDefault || !own.byComponent.empty())
            l.tileCodings.push_back(std::move(own));
        if (length == 0 || partEnd >= end)
            break;
        partAt = partEnd;
    }
    out = std::move(l);
    return true;
}

namespace {

qint64 ceilDiv(qint64 a, qint64 b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
qint64 floorDiv(qint64 a, qint64 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
// The number of cells of a grid of 2^log steps that the range [from, to) touches.
qint64 cells(qint64 from, qint64 to, int log) {
    if (to <= from)
        return 0;
    const qint64 step = qint64(1) << log;
    return ceilDiv(to, step) - floorDiv(from, step);
}

struct TileTally {
    double codeBlocks = 0;
    double precinctBands = 0;
};

// The precincts and code-blocks of one component of one tile, over all its resolutions.
void tallyTileComponent(qint64 tx0, qint64 ty0, qint64 tx1, qint64 ty1,
                        const Jpeg2000Layout::Component& comp, const Jpeg2000Layout::Coding& cod,
                        TileTally& tally) {
    const qint64 cx0 = ceilDiv(tx0, comp.xStep), cy0 = ceilDiv(ty0, comp.yStep);
    const qint64 cx1 = ceilDiv(tx1, comp.xStep), cy1 = ceilDiv(ty1, comp.yStep);
    for (int r = 0; r <= cod.levels; ++r) {
        const int scale = cod.levels - r;
        const qint64 rx0 = ceilDiv(cx0, qint64(1) << scale), ry0 = ceilDiv(cy0, qint64(1) << scale);
        const qint64 rx1 = ceilDiv(cx1, qint64(1) << scale), ry1 = ceilDiv(cy1, qint64(1) << scale);
        const int px = cod.precinctWidthLog[r], py = cod.precinctHeightLog[r];
        const double precincts = double(cells(rx0, rx1, px)) * double(cells(ry0, ry1, py));
        if (precincts == 0)
            continue;
        // In a band a precinct is half as large as in its resolution, and no code-block is
        // larger than its precinct.
        const int cbx = std::min(cod.codeBlockWidthLog, r > 0 ? px - 1 : px);
        const int cby = std::min(cod.codeBlockHeightLog, r > 0 ? py - 1 : py);
        if (r == 0) {
            tally.codeBlocks += double(cells(rx0, rx1, cbx)) * double(cells(ry0, ry1, cby));
            tally.precinctBands += precincts;
            continue;
        }
        const int level = cod.levels - r + 1;
        const qint64 half = qint64(1) << (level - 1);
        for (const auto& [xo, yo] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
            const qint64 bx0 = ceilDiv(cx0 - half * xo, qint64(1) << level);
            const qint64 bx1 = ceilDiv(cx1 - half * xo, qint64(1) << level);
            const qint64 by0 = ceilDiv(cy0 - half * yo, qint64(1) << level);
            const qint64 by1 = ceilDiv(cy1 - half * yo, qint64(1) << level);
            tally.codeBlocks += double(cells(bx0, bx1, cbx)) * double(cells(by0, by1, cby));
            tally.precinctBands += precincts;
        }
    }
}

// Measured on the decoder in use, rounded up: its bookkeeping of a code-block takes about
// 400 bytes and 3 microseconds, that of a precinct's share of a band about 200 bytes and 4
// microseconds, and every tile about 8 KB and 60 microseconds at the header read, 1.1 KB and 7
// microseconds more for each of its components. Structures are weighed in code-blocks.
constexpr double CodeBlockBytes = 512;
constexpr double PrecinctBandBytes = 256;
constexpr double TileBytes = 12 * 1024;
constexpr double TileComponentBytes = 1536;
constexpr double PrecinctBandWeight = 1.5;
constexpr double TileWeight = 24;
constexpr double TileComponentWeight = 3;

// The tile's area on the reference grid.
void tileArea(const Jpeg2000Layout& l, qint64 p, qint64 q, qint64& x0, qint64& y0, qint64& x1,
              qint64& y1) {
    x0 = std::max<qint64>(qint64(l.tileX0) + p * l.tileWidth, l.x0);
    y0 = std::max<qint64>(qint64(l.tileY0) + q * l.tileHeight, l.y0);
    x1 = std::min<qint64>(qint64(l.tileX0) + (p + 1) * l.tileWidth, l.x1);
    y1 = std::min<qint64>(qint64(l.tileY0) + (q + 1) * l.tileHeight, l.y1);
}

TileTally tallyTile(const Jpeg2000Layout& l, qint64 p, qint64 q,
                    const Jpeg2000Layout::TileCoding* own, int& fewestResolutions) {
    qint64 x0, y0, x1, y1;
    tileArea(l, p, q, x0, y0, x1, y1);
    TileTally tally;
    for (int c = 0; c < int(l.components.size()); ++c) {
        const Jpeg2000Layout::Coding& cod = l.codingOf(c, own);
        fewestResolutions = std::min(fewestResolutions, cod.levels + 1);
        tallyTileComponent(x0, y0, x1, y1, l.components[size_t(c)], cod, tally);
    }
    return tally;
}

// Tiles of the first, the inner and the last column (and row) have their own sizes; the inner
// ones are all alike, so one of each kind stands for the rest.
std::vector<std::pair<qint64, qint64>> tileKinds(qint64 count) {
    std::vector<std::pair<qint64, qint64>> kinds; // first index, how many
    kinds.emplace_back(0, 1);
    if (count > 2)
        kinds.emplace_back(1, count - 2);
    if (count > 1)
        kinds.emplace_back(count - 1, 1);
    return kinds;
}

} // namespace

Jpeg2000Cost EstimateJpeg2000Cost(const Jpeg2000Layout& l) {
    Jpeg2000Cost cost;
    const double components = double(l.components.size());
    const double tiles = double(l.tiles());
    cost.headerBytes = tiles * (TileBytes + components * TileComponentBytes);
    cost.structures = tiles * (TileWeight + components * TileComponentWeight);
    const auto weigh = [&](const TileTally& t, double count) {
        cost.structures += count * (t.codeBlocks + PrecinctBandWeight * t.precinctBands);
        cost.largestTileBytes =
            std::max(cost.largestTileBytes,
                     t.codeBlocks * CodeBlockBytes + t.precinctBands * PrecinctBandBytes);
    };
    for (const auto& [p, across] : tileKinds(l.tilesAcross()))
        for (const auto& [q, down] : tileKinds(l.tilesDown()))
            weigh(tallyTile(l, p, q, nullptr, cost.fewestResolutions),
                  double(across) * double(down));
    // A tile with codings of its own is counted again as it is coded: never less than it costs.
    for (const Jpeg2000Layout::TileCoding& own : l.tileCodings) {
        const qint64 across = l.tilesAcross();
        weigh(tallyTile(l, qint64(own.tile) % across, qint64(own.tile) / across, &own,
                        cost.fewestResolutions),
              1);
    }
    return cost;
}

} // namespace kv
