#include "CraftedPictures.h"
#include "ImagingFixtures.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace kvtest {

namespace {

void appendLe16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
void appendLe32(QByteArray& out, quint32 v) {
    appendLe16(out, v & 0xFFFF);
    appendLe16(out, v >> 16);
}

uchar index332(QRgb px) {
    return uchar((qRed(px) & 0xE0) | ((qGreen(px) & 0xE0) >> 3) | (qBlue(px) >> 6));
}

QRgb colour332(int i) {
    return qRgb((i & 0xE0) * 255 / 0xE0, ((i << 3) & 0xE0) * 255 / 0xE0, (i & 0x03) * 255 / 3);
}

} // namespace

QImage noisyPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            img.setPixel(x, y,
                         qRgb(int(state >> 24), int((state >> 16) & 0xFF), (x * 255) / width));
        }
    return img;
}

QByteArray gifOf(const QImage& picture) {
    QByteArray out("GIF89a");
    appendLe16(out, quint32(picture.width()));
    appendLe16(out, quint32(picture.height()));
    out.append(char(0xF7)); // global palette of 256 entries
    out.append('\0');
    out.append('\0');
    for (int i = 0; i < 256; ++i) {
        const QRgb c = colour332(i);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(char(0x2C));
    appendLe32(out, 0);
    appendLe16(out, quint32(picture.width()));
    appendLe16(out, quint32(picture.height()));
    out.append('\0');
    out.append(char(8)); // code size

    // Nine-bit codes, least significant bit first; a clear code before the table would need
    // a tenth bit.
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            codes.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    put(256);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (sinceClear == 250) {
                put(256);
                sinceClear = 0;
            }
            put(index332(picture.pixel(x, y)));
            ++sinceClear;
        }
    put(257);
    if (count > 0)
        codes.append(char(bits & 0xFF));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(char(0x3B));
    return out;
}

QByteArray tgaOf(const QImage& picture) {
    QByteArray out(18, '\0');
    out[2] = 2;
    out[12] = char(picture.width() & 0xFF);
    out[13] = char(picture.width() >> 8);
    out[14] = char(picture.height() & 0xFF);
    out[15] = char(picture.height() >> 8);
    out[16] = 24;
    out[17] = 0x20;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb px = picture.pixel(x, y);
            out.append(char(qBlue(px)));
            out.append(char(qGreen(px)));
            out.append(char(qRed(px)));
        }
    out.append(QByteArray(8, '\0'));
    out.append("TRUEVISION-XFILE.", 18);
    return out;
}

QByteArray rle8BmpOf(const QImage& picture) {
    QByteArray runs;
    for (int y = picture.height() - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width();) {
            const uchar i = index332(picture.pixel(x, y));
            int n = 1;
            while (x + n < picture.width() && n < 255 && index332(picture.pixel(x + n, y)) == i)
                ++n;
            runs.append(char(n));
            runs.append(char(i));
            x += n;
        }
        runs.append("\0\0", 2); // end of row
    }
    runs.append("\0\1", 2); // end of picture
    const quint32 dataStart = 14 + 40 + 256 * 4;
    QByteArray out("BM");
    appendLe32(out, dataStart + quint32(runs.size()));
    appendLe32(out, 0);
    appendLe32(out, dataStart);
    appendLe32(out, 40);
    appendLe32(out, quint32(picture.width()));
    appendLe32(out, quint32(picture.height()));
    appendLe16(out, 1);
    appendLe16(out, 8);
    appendLe32(out, 1); // run-length coded, eight bits
    appendLe32(out, quint32(runs.size()));
    appendLe32(out, 2835);
    appendLe32(out, 2835);
    appendLe32(out, 256);
    appendLe32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = colour332(i);
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append('\0');
    }
    out.append(runs);
    return out;
}

QByteArray arithmeticJpeg(const QImage& picture, int components, bool progressive) {
    const auto setUp = [&](jpeg_compress_struct& cinfo) {
        cinfo.arith_code = TRUE;
        if (progressive)
            jpeg_simple_progression(&cinfo);
    };
    const auto writeRows = [&](jpeg_compress_struct& cinfo) {
        std::vector<JSAMPLE> row(size_t(picture.width()) * size_t(components));
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb px = picture.pixel(x, y);
                const int values[4] = {qRed(px), qGreen(px), qBlue(px), qGray(px)};
                for (int c = 0; c < components; ++c)
                    row[size_t(x * components + c)] =
                        JSAMPLE(components == 1 ? qGray(px) : values[c]);
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&cinfo, &r, 1);
        }
    };
    return compressJpeg(picture.width(), picture.height(), components,
                        components == 4 ? JCS_CMYK : JCS_GRAYSCALE, setUp, writeRows);
}

QByteArray withEmptyScans(const QByteArray& jpeg, quint16 width, quint16 height) {
    QByteArray out = jpeg.left(2);
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        const uchar code = uchar(jpeg[at + 1]);
        if (code == 0xD9)
            break;
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        QByteArray segment = jpeg.mid(at, 2 + length);
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            segment[5] = char(height >> 8);
            segment[6] = char(height & 0xFF);
            segment[7] = char(width >> 8);
            segment[8] = char(width & 0xFF);
        }
        out.append(segment);
        at += 2 + length;
        if (code == 0xDA) { // skip the coded data up to the next marker
            while (at + 1 < jpeg.size()) {
                const uchar a = uchar(jpeg[at]), b = uchar(jpeg[at + 1]);
                if (a == 0xFF && b != 0x00 && !(b >= 0xD0 && b <= 0xD7))
                    break;
                ++at;
            }
        }
    }
    out.append("\xFF\xD9", 2);
    return out;
}

namespace {

// Where each scan's coded data ends: the next marker that is neither a stuffed 0xFF nor a restart.
qsizetype endOfCodedData(const QByteArray& jpeg, qsizetype at) {
    while (at + 1 < jpeg.size()) {
        const uchar a = uchar(jpeg[at]), b = uchar(jpeg[at + 1]);
        if (a == 0xFF && b != 0x00 && !(b >= 0xD0 && b <= 0xD7))
            return at;
        ++at;
    }
    return jpeg.size();
}

qsizetype segmentEnd(const QByteArray& jpeg, qsizetype at) {
    return at + 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
}

} // namespace

QByteArray withPaddedScans(const QByteArray& jpeg, qsizetype bytes) {
    QByteArray out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2), at);
        if (sos < 0)
            break;
        const qsizetype end = endOfCodedData(jpeg, segmentEnd(jpeg, sos));
        out.append(jpeg.mid(at, end - at));
        out.append(QByteArray(bytes, '\x55'));
        at = end;
    }
    out.append(jpeg.mid(at));
    return out;
}

QByteArray withShortenedIntervals(const QByteArray& jpeg, const QList<int>& intervals) {
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        throw std::runtime_error("no scan");
    QList<qsizetype> starts{segmentEnd(jpeg, sos)}; // where each interval's data begins
    for (qsizetype at = starts.front(); at + 1 < jpeg.size(); ++at) {
        const uchar a = uchar(jpeg[at]), b = uchar(jpeg[at + 1]);
        if (a == 0xFF && b >= 0xD0 && b <= 0xD7)
            starts.append(at + 2);
        else if (a == 0xFF && b != 0x00 && b != 0xFF)
            break;
    }
    QByteArray out = jpeg;
    // From the last so that the earlier positions still hold.
    QList<int> order = intervals;
    std::sort(order.begin(), order.end(), std::greater<int>());
    for (const int i : order) {
        if (i + 1 >= starts.size())
            throw std::runtime_error("no such restart interval");
        const qsizetype from = starts[i], to = starts[i + 1] - 2;
        const qsizetype half = from + (to - from) / 2;
        out.remove(half, to - half);
    }
    return out;
}

QByteArray slowProgressiveJpeg(int side, int scans) {
    // A DC scan, a first AC scan that leaves every coefficient zero, and its refinement: on a
    // flat picture the refinement is a few bytes of end-of-band runs, and read again it decodes
    // exactly as the first time.
    const jpeg_scan_info script[] = {
        {1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
    std::vector<JSAMPLE> row(size_t(side), JSAMPLE(128));
    const auto setUp = [&](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = script;
        cinfo.num_scans = 3;
    };
    const auto writeRows = [&](jpeg_compress_struct& cinfo) {
        JSAMPROW r = row.data();
        while (cinfo.next_scanline < cinfo.image_height)
            jpeg_write_scanlines(&cinfo, &r, 1);
    };
    const QByteArray plain = compressJpeg(side, side, 1, JCS_GRAYSCALE, setUp, writeRows);
    const qsizetype last = plain.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = endOfCodedData(plain, segmentEnd(plain, last));
    const QByteArray refinement = plain.mid(last, end - last);
    QByteArray out = plain.left(end);
    for (int i = 3; i < scans; ++i)
        out.append(refinement);
    out.append(plain.mid(end));
    // Every scan covers every block, and the picture is decoded once more for its pixels; a
    // kilobyte of data may stand for a thousand blocks at most.
    const qint64 blocks = qint64((side + 7) / 8) * ((side + 7) / 8);
    return withPaddedScans(out, qsizetype(blocks * (scans + 1) / 1024 / scans + 64));
}

QByteArray jpeg2000Codestream(const QImage& picture, int resolutions) {
    // Three colour components and no alpha, whatever the picture's format.
    return makeJpeg2000(picture.convertToFormat(QImage::Format_RGB32), false, resolutions);
}

QByteArray claimingOneHugeTile(const QByteArray& codestream, quint32 side) {
    QByteArray data = codestream;
    const qsizetype siz = data.indexOf(QByteArray("\xFF\x51", 2));
    if (siz < 0)
        throw std::runtime_error("no size segment");
    // Picture width and height, then (after the offsets) the tile's width and height.
    for (qsizetype field : {siz + 6, siz + 10, siz + 22, siz + 26})
        qToBigEndian<quint32>(side, data.data() + field);
    return data;
}

} // namespace kvtest
