#pragma once
// Picture files made in code for the damaged- and crafted-file tests: formats Qt cannot write
// (GIF, Targa, run-length BMP), arithmetic-coded JPEG, JPEG 2000 with a chosen number of
// resolution levels, and the surgery that turns a good file into a lying one.

#include <QByteArray>
#include <QImage>
#include <QList>

namespace kvtest {

// Pseudo-random colours: every format stores them at nearly full size, so a cut anywhere past
// the headers falls inside the pixel data.
QImage noisyPicture(int width, int height);

// GIF with a 3-3-2 palette, coded so that the code width never grows (a clear code every few
// hundred pixels): the pixel data fills the file.
QByteArray gifOf(const QImage& picture);

// Uncompressed 24-bit Targa, rows from the top.
QByteArray tgaOf(const QImage& picture);

// 8-bit BMP with run-length coded rows and a 3-3-2 palette.
QByteArray rle8BmpOf(const QImage& picture);

// The BMP's header rewritten to claim width x height; the pixel data stays as it was.
QByteArray bmpClaiming(const QByteArray& bmp, qint32 width, qint32 height);

// A GIF of one pixel on a screen of the given size, the smallest file Qt's reader takes.
QByteArray onePixelGif(quint16 screenWidth, quint16 screenHeight);

// JPEG with arithmetic coding, made by libjpeg: 1 (grey) or 4 (CMYK) components.
QByteArray arithmeticJpeg(const QImage& picture, int components, bool progressive);

// The same file claiming width x height, with every scan's coded data removed: the scans are
// all still there, their data is not.
QByteArray withEmptyScans(const QByteArray& jpeg, quint16 width, quint16 height);

// The file with `bytes` of junk after each scan's coded data: a decoder skips it while it looks
// for the next marker, but a count of the bytes between markers takes it for coded data.
QByteArray withPaddedScans(const QByteArray& jpeg, qsizetype bytes);

// The file with the second half of the coded data of each of the given restart intervals
// (counted from 0) taken out: the decoder meets the interval's restart marker before its blocks
// are done, and takes the picture up again after it.
QByteArray withShortenedIntervals(const QByteArray& jpeg, const QList<int>& intervals);

// A flat grey progressive JPEG of side x side whose last refinement scan is repeated until the
// file holds `scans` scans, every one of them over all the picture's blocks with almost no data;
// padded so that the bytes between its markers seem to carry what so many scans would need.
QByteArray slowProgressiveJpeg(int side, int scans);

// JPEG 2000 codestream made by OpenJPEG losslessly in one tile, with the given number of
// resolution levels.
QByteArray jpeg2000Codestream(const QImage& picture, int resolutions);

// The codestream's size segment rewritten to claim a picture of side x side in a single tile of
// that size, while its one tile still holds the small picture's data.
QByteArray claimingOneHugeTile(const QByteArray& codestream, quint32 side);

// A JPEG 2000 codestream written field by field: a main header of the chosen coding and, for
// each tile, one tile-part of tileBytes zero bytes (each an empty packet). Nothing in it needs an
// encoder, so it may claim what no encoder would write.
struct CodestreamSpec {
    quint32 width = 64, height = 64;
    quint32 tileWidth = 0, tileHeight = 0; // 0: the picture is one tile
    quint16 components = 3;
    quint8 levels = 5;         // wavelet decomposition levels
    quint8 codeBlockSide = 64; // a power of two from 4 to 1024
    int precinctSide = 0;      // a power of two (at least 2 above the lowest level); 0: one a level
    int tileBytes = 1;
    quint64 tilesWritten = ~quint64(0); // the tile-parts written, of the first tiles
    int firstTilePrecinctSide = 0;      // when set, the first tile's own coding, in its header
};
QByteArray craftedCodestream(const CodestreamSpec& spec);

// The codestream in a JP2 file (signature, file type, header with the picture's size and colour)
// with extra boxes, each given whole, placed before the codestream's box.
QByteArray inJp2File(const QByteArray& codestream, const QByteArray& boxesBefore = {});

// One JP2 box of the given four-letter type around payload.
QByteArray jp2Box(const char* type, const QByteArray& payload);

// Codestreams of a few hundred bytes (the first about 49 KB) whose headers claim bookkeeping of
// gigabytes: 16384 components in 48 tiles; a picture of 3000 x 3000 with the smallest precincts,
// with 4 x 4 code-blocks, or with the smallest precincts chosen in its tile's own header; 60000
// tiles of which only the first is there.
QByteArray jpeg2000ManyComponents();
QByteArray jpeg2000SmallestPrecincts();
QByteArray jpeg2000TinyCodeBlocks();
QByteArray jpeg2000TinyPrecinctsInTileHeader();
QByteArray jpeg2000ManyTiles();

} // namespace kvtest
