#pragma once
// The structure of a JPEG 2000 file as its boxes and marker segments give it, read by our own
// code before the decoder sees the file. The decoder sets up its bookkeeping for every tile,
// component, precinct and code-block its headers claim before it reads a byte of coded data;
// weighing that here lets a file whose claims its bytes cannot back be refused before any of
// it is allocated.

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace kv {

struct Jpeg2000Layout {
    // How one tile-component is coded: what the decoder builds for it.
    struct Coding {
        int levels = 5;            // wavelet decompositions; resolutions = levels + 1
        int codeBlockWidthLog = 6; // code-blocks of 2^n x 2^m samples
        int codeBlockHeightLog = 6;
        quint8 precinctWidthLog[33]; // per resolution level, 15 where none are given
        quint8 precinctHeightLog[33];
        Coding();
    };
    struct Component {
        int xStep = 1, yStep = 1; // subsampling on the reference grid
        int bits = 8;
        bool isSigned = false;
    };
    // A tile whose own headers change the coding of some or all of its components.
    struct TileCoding {
        quint32 tile = 0;
        bool hasDefault = false;
        Coding coding;                                   // for every component, when hasDefault
        std::vector<std::pair<int, Coding>> byComponent; // the tile's own per-component codings
    };

    qsizetype codestreamAt = 0; // where the codestream starts in the file
    qsizetype codestreamBytes = 0;
    bool jp2 = false;

    quint32 x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the picture on the reference grid
    quint32 tileX0 = 0, tileY0 = 0, tileWidth = 0, tileHeight = 0;
    std::vector<Component> components;
    int layers = 1;

    Coding coding;                                   // the main header's default
    std::vector<std::pair<int, Coding>> byComponent; // the main header's per-component codings
    std::vector<TileCoding> tileCodings;

    qint64 width() const { return qint64(x1) - x0; }
    qint64 height() const { return qint64(y1) - y0; }
    qint64 tilesAcross() const;
    qint64 tilesDown() const;
    qint64 tiles() const { return tilesAcross() * tilesDown(); }

    // How a component of a tile is coded, after the tile's own and the main header's choices.
    const Coding& codingOf(int component, const TileCoding* tile) const;
};

// Reads the boxes of a JP2 file down to its codestream (or takes data as a bare codestream),
// the main header, and the headers of every tile-part that is there. False when the file is not
// laid out as a JPEG 2000 picture; a codestream cut off inside its tiles is read as far as it
// goes (the decoder judges the missing data).
bool ReadJpeg2000Layout(const QByteArray& data, Jpeg2000Layout& layout);

// What the decoder sets up for a layout, by our own count, before it decodes anything.
struct Jpeg2000Cost {
    double structures = 0;       // tiles, precincts and code-blocks over the whole picture,
                                 // each weighed by the time its bookkeeping takes
    double headerBytes = 0;      // memory held for every tile from the header read on
    double largestTileBytes = 0; // memory of the costliest single tile's bookkeeping
    int fewestResolutions = 33;  // of any tile-component: the most levels a reduction may drop
};
Jpeg2000Cost EstimateJpeg2000Cost(const Jpeg2000Layout& layout);

} // namespace kv
