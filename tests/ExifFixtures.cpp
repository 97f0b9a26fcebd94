#include "ExifFixtures.h"

#include <QList>
#include <QPainter>

namespace kvtest {

namespace {

struct Entry {
    quint16 tag;
    quint16 type; // 2 ASCII, 3 SHORT, 4 LONG, 7 UNDEFINED (held elsewhere)
    quint32 count;
    quint32 value;         // SHORT and LONG values held in the entry
    QByteArray inlineText; // ASCII of at most four bytes held in the entry
};

class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : m_big(bigEndian) {}

    void u16(quint32 v) {
        const char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
        m_out.append(m_big ? b[1] : b[0]).append(m_big ? b[0] : b[1]);
    }
    void u32(quint32 v) {
        for (int i = 0; i < 4; ++i)
            m_out.append(char((v >> (8 * (m_big ? 3 - i : i))) & 0xFF));
    }
    void directory(const QList<Entry>& entries, quint32 next) {
        u16(quint32(entries.size()));
        for (const Entry& e : entries) {
            u16(e.tag);
            u16(e.type);
            u32(e.count);
            if (e.type == 2) {
                m_out.append(e.inlineText.leftJustified(4, '\0', true));
            } else if (e.type == 3) {
                u16(e.value);
                u16(0);
            } else {
                u32(e.value);
            }
        }
        u32(next);
    }
    static quint32 directorySize(int entries) { return quint32(2 + 12 * entries + 4); }
    QByteArray& bytes() { return m_out; }

private:
    bool m_big;
    QByteArray m_out;
};

} // namespace

QByteArray exifSegment(const ExifFields& f) {
    TiffWriter w(f.bigEndian);
    w.bytes().append(f.bigEndian ? "MM" : "II");
    w.u16(42);
    w.u32(8);

    QList<Entry> ifd0{{0x010F, 2, 4, 0, QByteArray("Cam", 4)}};
    if (f.orientation)
        ifd0.append({0x0112, quint16(f.orientationType), 1, quint32(f.orientation), {}});
    if (f.secondOrientation)
        ifd0.append({0x0112, 3, 1, quint32(f.secondOrientation), {}});
    const bool hasExifIfd = f.recordedSize.isValid();
    if (hasExifIfd)
        ifd0.append({0x8769, 4, 1, 0, {}}); // offset filled in below
    QList<Entry> ifd1{{0x0103, 3, 1, 6, {}}};
    if (f.thumbnailOrientation)
        ifd1.append({0x0112, 3, 1, quint32(f.thumbnailOrientation), {}});
    ifd1.append({0x0201, 4, 1, 0, {}}); // offset filled in below
    ifd1.append({0x0202, 4, 1, quint32(f.thumbnail.size()), {}});

    const quint32 ifd0Size = TiffWriter::directorySize(int(ifd0.size()));
    const quint32 exifOffset = 8 + ifd0Size;
    const bool hasMakerNote = hasExifIfd && !f.makerNote.isEmpty();
    const quint32 exifSize = hasExifIfd ? TiffWriter::directorySize(hasMakerNote ? 3 : 2) : 0;
    const quint32 makerNoteOffset = exifOffset + exifSize;
    const quint32 paddingOffset =
        makerNoteOffset + (hasMakerNote ? quint32(f.makerNote.size()) : 0);
    const quint32 ifd1Offset = paddingOffset + quint32(f.padding);
    const bool hasThumb = !f.thumbnail.isEmpty();
    const quint32 thumbOffset = ifd1Offset + TiffWriter::directorySize(int(ifd1.size()));
    if (hasExifIfd)
        ifd0.last().value = exifOffset;
    ifd1[ifd1.size() - 2].value = thumbOffset;

    w.directory(ifd0, hasThumb ? ifd1Offset : 0);
    if (hasExifIfd) {
        QList<Entry> exif{{0xA002, 4, 1, quint32(f.recordedSize.width()), {}},
                          {0xA003, 4, 1, quint32(f.recordedSize.height()), {}}};
        if (hasMakerNote) // UNDEFINED bytes, written like a LONG offset to them
            exif.append({0x927C, 7, quint32(f.makerNote.size()), makerNoteOffset, {}});
        w.directory(exif, 0);
        if (hasMakerNote)
            w.bytes().append(f.makerNote);
    }
    for (int i = 0; i < f.padding; ++i)
        w.bytes().append(char(0x5A ^ (i * 31)));
    if (hasThumb) {
        w.directory(ifd1, 0);
        w.bytes().append(f.thumbnail);
    }
    return QByteArray("Exif\0\0", 6) + w.bytes();
}

namespace {

// Reads the TIFF structure behind "Exif\0\0"; every read outside it gives 0.
class TiffReader {
public:
    explicit TiffReader(const QByteArray& app1) : m_t(app1.mid(6)), m_big(m_t.startsWith("MM")) {}
    quint32 at(qint64 offset, int bytes) const {
        if (offset < 0 || offset + bytes > m_t.size())
            return 0;
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i) {
            const quint32 b = uchar(m_t.at(offset + i));
            v |= m_big ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
        }
        return v;
    }
    // The value of an entry of count 1, by its type.
    quint32 value(qint64 entry) const {
        return at(entry + 2, 2) == 3 ? at(entry + 8, 2) : at(entry + 8, 4);
    }
    QList<qint64> entries(qint64 ifd, int tag) const {
        QList<qint64> found;
        const int count = int(at(ifd, 2));
        for (int i = 0; i < count; ++i) {
            const qint64 e = ifd + 2 + 12 * i;
            if (int(at(e, 2)) == tag)
                found.append(e);
        }
        return found;
    }
    qint64 next(qint64 ifd) const { return at(ifd + 2 + 12 * qint64(at(ifd, 2)), 4); }
    QByteArray bytes(qint64 offset, qint64 length) const { return m_t.mid(offset, length); }

private:
    QByteArray m_t;
    bool m_big;
};

} // namespace

ExifRecords exifRecordsOf(const QByteArray& app1) {
    ExifRecords r;
    if (!app1.startsWith(QByteArray("Exif\0\0", 6)) || app1.size() < 14)
        return r;
    const TiffReader t(app1);
    const qint64 ifd0 = t.at(4, 4);
    for (qint64 e : t.entries(ifd0, 0x0112))
        r.orientations.append(int(t.value(e)));
    const QList<qint64> exif = t.entries(ifd0, 0x8769);
    if (!exif.isEmpty()) {
        const qint64 sub = t.value(exif.first());
        const QList<qint64> x = t.entries(sub, 0xA002), y = t.entries(sub, 0xA003);
        if (!x.isEmpty() && !y.isEmpty())
            r.recordedSize = QSize(int(t.value(x.first())), int(t.value(y.first())));
    }
    const qint64 ifd1 = t.next(ifd0);
    if (ifd1 > 0) {
        r.thumbnailDirectory = true;
        for (qint64 e : t.entries(ifd1, 0x0112))
            r.orientations.append(int(t.value(e)));
        const QList<qint64> offset = t.entries(ifd1, 0x0201), length = t.entries(ifd1, 0x0202);
        if (!offset.isEmpty() && !length.isEmpty())
            r.thumbnail = t.bytes(t.value(offset.first()), t.value(length.first()));
    }
    r.ok = true;
    return r;
}

int orientationTagOf(const QByteArray& app1) {
    if (!app1.startsWith(QByteArray("Exif\0\0", 6)) || app1.size() < 14)
        return -1;
    const QByteArray t = app1.mid(6);
    const bool big = t.startsWith("MM");
    const auto at = [&](int offset, int bytes) -> quint32 {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i) {
            const quint32 b = uchar(t.at(offset + i));
            v |= big ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
        }
        return v;
    };
    const int ifd0 = int(at(4, 4));
    const int count = int(at(ifd0, 2));
    for (int i = 0; i < count; ++i) {
        const int e = ifd0 + 2 + 12 * i;
        if (at(e, 2) == 0x0112)
            return at(e + 2, 2) == 3 ? int(at(e + 8, 2)) : int(at(e + 8, 4));
    }
    return 0;
}

const QRgb kCornerColours[4] = {qRgb(220, 30, 30), qRgb(30, 200, 40), qRgb(30, 40, 220),
                                qRgb(240, 220, 20)};

QImage cornerPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    QPainter p(&img);
    const int hw = width / 2, hh = height / 2;
    p.fillRect(0, 0, hw, hh, QColor(kCornerColours[0]));
    p.fillRect(hw, 0, width - hw, hh, QColor(kCornerColours[1]));
    p.fillRect(0, hh, hw, height - hh, QColor(kCornerColours[2]));
    p.fillRect(hw, hh, width - hw, height - hh, QColor(kCornerColours[3]));
    return img;
}

Corners cornersOf(const QImage& image) {
    const int r = image.width() - 3, b = image.height() - 3;
    return {{image.pixel(2, 2), image.pixel(r, 2), image.pixel(2, b), image.pixel(r, b)}};
}

bool cornersMatch(const QImage& image, const Corners& expected, int tolerance) {
    if (image.width() < 6 || image.height() < 6)
        return false;
    const Corners got = cornersOf(image);
    for (int i = 0; i < 4; ++i) {
        if (qAbs(qRed(got.c[i]) - qRed(expected.c[i])) > tolerance ||
            qAbs(qGreen(got.c[i]) - qGreen(expected.c[i])) > tolerance ||
            qAbs(qBlue(got.c[i]) - qBlue(expected.c[i])) > tolerance)
            return false;
    }
    return true;
}

} // namespace kvtest
