#include "PictureCompleteness.h"

#include "PictureLimits.h"

#include <QtEndian>

namespace kv {

namespace {

// Some codings let a few bytes stand for a whole picture (a run-length code that ends every row
// at once, a GIF whose screen is far larger than its one small frame), and Qt's readers take the
// whole picture's memory before they find out. Up to this many pixels cost a moment whatever the
// file holds; past it each byte may stand for at most the pixels the format's best coding gets
// out of it.
constexpr qint64 FreePixels = qint64(1) << 24;

bool bytesMayHold(qint64 pixels, qint64 fileBytes, qint64 pixelsPerByte) {
    return pixels <= FreePixels + pixelsPerByte * fileBytes;
}

// A run of a BMP's run-length coding is two bytes for at most 255 pixels.
constexpr qint64 BmpRunPixelsPerByte = 256;
// A GIF's code of at most 12 bits stands for at most 4096 pixels.
constexpr qint64 GifPixelsPerByte = 4096;

quint32 le32(const QByteArray& d, qsizetype at) {
    return qFromLittleEndian<quint32>(d.constData() + at);
}
quint16 le16(const QByteArray& d, qsizetype at) {
    return qFromLittleEndian<quint16>(d.constData() + at);
}
uchar byteAt(const QByteArray& d, qsizetype at) {
    return uchar(d.at(at));
}

// Run-length coded rows end with an end-of-picture code; a file that stops before it, or before
// its last row, is cut off.
bool bmpRunsComplete(const QByteArray& d, qsizetype at, qint64 rows, bool fourBit) {
    qint64 row = 0;
    while (at + 2 <= d.size()) {
        const uchar count = byteAt(d, at), value = byteAt(d, at + 1);
        at += 2;
        if (count > 0)
            continue;
        if (value == 0) { // end of row
            if (++row >= rows)
                return true;
        } else if (value == 1) { // end of picture
            return true;
        } else if (value == 2) { // move right and down
            if (at + 2 > d.size())
                return false;
            row += byteAt(d, at + 1);
            at += 2;
            if (row >= rows)
                return true;
        } else { // that many pixels stored as they are, padded to a 16-bit boundary
            const qsizetype bytes = fourBit ? (value + 1) / 2 : value;
            at += (bytes + 1) & ~qsizetype(1);
        }
    }
    return false;
}

bool bmpComplete(const QByteArray& d) {
    if (d.size() < 26 || !d.startsWith("BM"))
        return true; // not ours to judge: the reader refuses it or reads another layout
    const qint64 dataStart = le32(d, 10);
    const quint32 infoSize = le32(d, 14);
    qint64 width, height;
    int bits;
    quint32 compression = 0;
    if (infoSize == 12) { // the old OS/2 layout
        width = le16(d, 18);
        height = qint16(le16(d, 20));
        bits = le16(d, 24);
    } else {
        if (d.size() < 34)
            return false;
        width = qint32(le32(d, 18));
        height = qint32(le32(d, 22));
        bits = le16(d, 28);
        compression = le32(d, 30);
    }
    if (width <= 0 || height == 0 || dataStart < 14 + qint64(infoSize))
        return true; // an unusual layout the reader judges alone
    if (dataStart >= d.size())
        return false;
    const qint64 rows = height < 0 ? -height : height;
    // Refused by the size check in any case; refusing it here keeps the products below small.
    if (!PictureSizeAllowed(width, rows) || bits <= 0 || bits > 64)
        return false;
    switch (compression) {
    case 0: // plain rows
    case 3: // plain rows with bit-field masks
    case 6: {
        const qint64 rowBytes = (width * bits + 31) / 32 * 4;
        return dataStart + rowBytes * rows <= d.size();
    }
    case 1:
    case 2:
        return bytesMayHold(width * rows, d.size(), BmpRunPixelsPerByte) &&
               bmpRunsComplete(d, dataStart, rows, compression == 2);
    default:
        return true;
    }
}

// A chain of data sub-blocks, each led by its length, ended by an empty one. Returns the
// position after it, or -1 when the file ends first.
qsizetype skipSubBlocks(const QByteArray& d, qsizetype at) {
    while (at < d.size()) {
        const uchar n = byteAt(d, at);
        at += 1 + n;
        if (n == 0)
            return at;
    }
    return -1;
}

// The first picture's coded data must end with its terminating empty block; what follows it
// (later frames, the trailer) is not shown.
bool gifComplete(const QByteArray& d) {
    if (d.size() < 13 || !d.startsWith("GIF"))
        return true;
    // The reader makes the picture at the screen's size, whatever its frames cover.
    if (!bytesMayHold(qint64(le16(d, 6)) * le16(d, 8), d.size(), GifPixelsPerByte))
        return false;
    qsizetype at = 13;
    const uchar flags = byteAt(d, 10);
    if (flags & 0x80)
        at += 3 * (qsizetype(1) << ((flags & 7) + 1));
    while (at < d.size()) {
        const uchar kind = byteAt(d, at);
        if (kind == 0x21) { // extension: its label, then sub-blocks
            at = skipSubBlocks(d, at + 2);
            if (at < 0)
                return false;
        } else if (kind == 0x2C) { // picture: descriptor, local colours, code size, data
            if (at + 10 > d.size())
                return false;
            const uchar local = byteAt(d, at + 9);
            if (!bytesMayHold(qint64(le16(d, at + 5)) * le16(d, at + 7), d.size(),
                              GifPixelsPerByte))
                return false;
            at += 10;
            if (local & 0x80)
                at += 3 * (qsizetype(1) << ((local & 7) + 1));
            return at < d.size() && skipSubBlocks(d, at + 1) >= 0;
        } else {
            return true; // the trailer or something the reader judges alone
        }
    }
    return false;
}

// The bits sit between braces; a file cut anywhere before the closing one lacks some.
bool xbmComplete(const QByteArray& d) {
    const qsizetype open = d.indexOf('{');
    return open < 0 || d.indexOf('}', open) > open;
}

bool tgaComplete(const QByteArray& d) {
    if (d.size() < 18)
        return true;
    const uchar type = byteAt(d, 2);
    if (type != 1 && type != 2 && type != 3)
        return true; // run-length coded or unknown: the reader judges alone
    const qint64 mapBytes = byteAt(d, 1) ? qint64(le16(d, 5)) * ((byteAt(d, 7) + 7) / 8) : 0;
    const qint64 start = 18 + qint64(byteAt(d, 0)) + mapBytes;
    const qint64 pixels = qint64(le16(d, 12)) * le16(d, 14);
    return start + pixels * ((byteAt(d, 16) + 7) / 8) <= d.size();
}

} // namespace

bool PictureDataComplete(const QByteArray& data, const QByteArray& format) {
    const QByteArray f = format.toLower();
    if (f == "bmp" || f == "dib")
        return bmpComplete(data);
    if (f == "gif")
        return gifComplete(data);
    if (f == "xbm")
        return xbmComplete(data);
    if (f == "tga")
        return tgaComplete(data);
    return true;
}

} // namespace kv
