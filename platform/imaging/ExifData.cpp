#include "ExifData.h"

#include <QTransform>

#include <algorithm>

namespace kv {

namespace {

constexpr int TagImageWidth = 0x0100;
constexpr int TagImageLength = 0x0101;
constexpr int TagOrientation = 0x0112;
constexpr int TagExifIfd = 0x8769;
constexpr int TagPixelX = 0xA002;
constexpr int TagPixelY = 0xA003;
constexpr int TagThumbOffset = 0x0201;
constexpr int TagThumbLength = 0x0202;

constexpr int TypeShort = 3;
constexpr int TypeLong = 4;

const QByteArray& exifHeader() {
    static const QByteArray header("Exif\0\0", 6);
    return header;
}

// The TIFF structure inside the segment. Every read checks its bounds: the segment comes from
// a file and may say anything.
class Tiff {
public:
    explicit Tiff(const QByteArray& app1) : m_data(app1) {
        if (!app1.startsWith(exifHeader()) || app1.size() < 6 + 8)
            return;
        const char a = app1[6], b = app1[7];
        if (a == 'I' && b == 'I')
            m_little = true;
        else if (a == 'M' && b == 'M')
            m_little = false;
        else
            return;
        m_valid = u16(2) == 42;
    }

    bool valid() const { return m_valid; }
    qint64 size() const { return m_data.size() - Base; }

    bool has(qint64 offset, qint64 length) const {
        return offset >= 0 && length >= 0 && offset + length <= size();
    }

    quint32 u16(qint64 offset) const {
        if (!has(offset, 2))
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + Base + offset);
        return m_little ? quint32(p[0] | (p[1] << 8)) : quint32((p[0] << 8) | p[1]);
    }

    quint32 u32(qint64 offset) const {
        if (!has(offset, 4))
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(m_data.constData() + Base + offset);
        return m_little ? quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) |
                              (quint32(p[3]) << 24)
                        : (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) |
                              quint32(p[3]);
    }

    // Offset of the first directory, or -1.
    qint64 firstIfd() const { return m_valid ? qint64(u32(4)) : -1; }

    // Number of entries of the directory at offset, or -1 when it does not fit the segment.
    int entryCount(qint64 ifd) const {
        if (!has(ifd, 2))
            return -1;
        const int count = int(u16(ifd));
        return has(ifd + 2, qint64(count) * 12 + 4) ? count : -1;
    }

    qint64 entryOffset(qint64 ifd, int index) const { return ifd + 2 + qint64(index) * 12; }

    qint64 nextIfd(qint64 ifd) const {
        const int count = entryCount(ifd);
        return count < 0 ? -1 : qint64(u32(entryOffset(ifd, count)));
    }

    // The entry of a tag in a directory, or -1.
    qint64 find(qint64 ifd, int tag) const {
        const QList<qint64> all = findAll(ifd, tag);
        return all.isEmpty() ? -1 : all.first();
    }

    // Every entry of a tag in a directory: a file may record a tag twice, and a reader may take
    // either.
    QList<qint64> findAll(qint64 ifd, int tag) const {
        QList<qint64> entries;
        const int count = entryCount(ifd);
        for (int i = 0; i < count; ++i) {
            if (int(u16(entryOffset(ifd, i))) == tag)
                entries.append(entryOffset(ifd, i));
        }
        return entries;
    }

    // A SHORT or LONG value held in the entry itself (count 1), or -1.
    qint64 integer(qint64 entry) const {
        if (entry < 0 || u32(entry + 4) != 1)
            return -1;
        switch (u16(entry + 2)) {
        case TypeShort:
            return u16(entry + 8);
        case TypeLong:
            return u32(entry + 8);
        default:
            return -1;
        }
    }

    QByteArray bytes(qint64 offset, qint64 length) const {
        if (length <= 0 || !has(offset, length))
            return {};
        return m_data.mid(Base + offset, length);
    }

    // The second directory, where the thumbnail is described; -1 when there is none.
    qint64 secondIfd() const {
        const qint64 ifd0 = firstIfd();
        const qint64 ifd1 = nextIfd(ifd0);
        return ifd1 > 0 && ifd1 != ifd0 && entryCount(ifd1) >= 0 ? ifd1 : -1;
    }

    // Where an offset of the TIFF structure lies in the whole segment, for rewriting it.
    static qint64 segmentOffset(qint64 offset) { return Base + offset; }
    bool littleEndian() const { return m_little; }

private:
    static constexpr qint64 Base = 6; // the TIFF header follows "Exif\0\0"
    const QByteArray& m_data;
    bool m_little = true;
    bool m_valid = false;
};

// Writes values into a copy of a segment in the segment's byte order. Every write checks its
// bounds, like every read.
class TiffPatcher {
public:
    TiffPatcher(QByteArray& segment, bool little) : m_out(segment), m_little(little) {}

    quint32 get(qint64 offset, int bytes) const {
        const qint64 at = Tiff::segmentOffset(offset);
        if (offset < 0 || at + bytes > m_out.size())
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(m_out.constData() + at);
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= quint32(p[m_little ? i : bytes - 1 - i]) << (8 * i);
        return value;
    }

    void put(qint64 offset, quint32 value, int bytes) {
        const qint64 at = Tiff::segmentOffset(offset);
        if (offset < 0 || at + bytes > m_out.size())
            return;
        char* p = m_out.data() + at;
        for (int i = 0; i < bytes; ++i)
            p[m_little ? i : bytes - 1 - i] = char((value >> (8 * i)) & 0xFF);
    }

    // The entry holds one value in itself, of the given type; 0 keeps a SHORT or LONG entry's
    // type where the value fits it (a LONG otherwise). A value the entry pointed to elsewhere is
    // left where it was, unreferenced, so that no other byte of the segment moves.
    void setInteger(qint64 entry, quint32 value, int type = 0) {
        if (type == 0) {
            const quint32 had = get(entry + 2, 2);
            type = had == TypeShort && value <= 0xFFFF ? TypeShort : TypeLong;
        }
        put(entry + 2, quint32(type), 2);
        put(entry + 4, 1, 4);
        if (type == TypeShort) {
            put(entry + 8, value, 2);
            put(entry + 10, 0, 2);
        } else {
            put(entry + 8, value, 4);
        }
    }

    void setAll(const QList<qint64>& entries, quint32 value, int type = 0) {
        for (qint64 entry : entries)
            setInteger(entry, value, type);
    }

private:
    QByteArray& m_out;
    bool m_little;
};

// The largest APPn payload a JPEG file can hold: the segment's length field counts itself.
constexpr qint64 MaxSegmentPayload = 65533;

} // namespace

bool ExifData::parse(const QByteArray& app1, ExifData& out) {
    const Tiff tiff(app1);
    if (!tiff.valid())
        return false;
    ExifData result;
    const qint64 ifd0 = tiff.firstIfd();
    const qint64 orientation = tiff.integer(tiff.find(ifd0, TagOrientation));
    if (orientation >= 1 && orientation <= 8)
        result.orientation = int(orientation);

    const qint64 exifIfd = tiff.integer(tiff.find(ifd0, TagExifIfd));
    if (exifIfd > 0 && exifIfd != ifd0) {
        const qint64 w = tiff.integer(tiff.find(exifIfd, TagPixelX));
        const qint64 h = tiff.integer(tiff.find(exifIfd, TagPixelY));
        if (w > 0 && h > 0 && w <= 65535 && h <= 65535)
            result.recordedSize = QSize(int(w), int(h));
    }

    const qint64 ifd1 = tiff.nextIfd(ifd0);
    if (ifd1 > 0 && ifd1 != ifd0) {
        const qint64 offset = tiff.integer(tiff.find(ifd1, TagThumbOffset));
        const qint64 length = tiff.integer(tiff.find(ifd1, TagThumbLength));
        if (offset > 0 && length > 0)
            result.thumbnail = tiff.bytes(offset, length);
    }
    out = std::move(result);
    return true;
}

ExifData ExifData::fromMarkers(const QList<JpegMarker>& markers) {
    constexpr int App1 = 0xE1;
    ExifData data;
    for (const JpegMarker& m : markers) {
        if (m.code == App1 && parse(m.data, data))
            break;
    }
    return data;
}

QByteArray ExifData::withUprightOrientation(const QByteArray& app1) {
    const Tiff tiff(app1);
    if (!tiff.valid())
        return app1;
    // Every Orientation entry, a second one and the thumbnail's own included: whichever one
    // another program reads must not turn the pixels again.
    QList<qint64> entries = tiff.findAll(tiff.firstIfd(), TagOrientation);
    const qint64 ifd1 = tiff.secondIfd();
    if (ifd1 > 0)
        entries += tiff.findAll(ifd1, TagOrientation);
    if (entries.isEmpty())
        return app1;
    QByteArray out = app1;
    // A SHORT, as the tag is defined, whatever type and count the entry had.
    TiffPatcher(out, tiff.littleEndian()).setAll(entries, 1, TypeShort);
    return out;
}

QByteArray ExifData::forWrittenPicture(const QByteArray& app1, const QSize& size,
                                       const QByteArray& thumbnail) {
    QByteArray out = withUprightOrientation(app1);
    const Tiff tiff(out);
    if (!tiff.valid() || size.isEmpty())
        return out;
    TiffPatcher patch(out, tiff.littleEndian());
    const qint64 ifd0 = tiff.firstIfd();
    const quint32 width = quint32(size.width()), height = quint32(size.height());
    patch.setAll(tiff.findAll(ifd0, TagImageWidth), width);
    patch.setAll(tiff.findAll(ifd0, TagImageLength), height);
    const qint64 exifIfd = tiff.integer(tiff.find(ifd0, TagExifIfd));
    if (exifIfd > 0 && exifIfd != ifd0) {
        patch.setAll(tiff.findAll(exifIfd, TagPixelX), width);
        patch.setAll(tiff.findAll(exifIfd, TagPixelY), height);
    }

    const qint64 ifd1 = tiff.secondIfd();
    if (ifd1 < 0)
        return out;
    // Everything is read before the segment changes length.
    const qint64 offsetEntry = tiff.find(ifd1, TagThumbOffset);
    const qint64 lengthEntry = tiff.find(ifd1, TagThumbLength);
    const qint64 oldOffset = tiff.integer(offsetEntry);
    const qint64 oldLength = tiff.integer(lengthEntry);
    const qint64 link = tiff.entryOffset(ifd0, tiff.entryCount(ifd0));
    const qint64 end = tiff.size();
    const bool oldInside = oldOffset > 0 && oldLength > 0 && tiff.has(oldOffset, oldLength);
    // The old thumbnail's bytes can be cut off when they end the segment and nothing rewritten
    // here lies among them.
    const bool oldAtEnd = oldInside && oldOffset + oldLength == end && offsetEntry < oldOffset &&
                          lengthEntry < oldOffset && link < oldOffset;

    // The old picture goes whatever follows: no reader is to find it, even by searching.
    if (oldInside)
        std::fill_n(out.data() + Tiff::segmentOffset(oldOffset), oldLength, '\0');

    if (!thumbnail.isEmpty() && offsetEntry >= 0 && lengthEntry >= 0) {
        const qint64 newOffset = oldAtEnd ? oldOffset : end;
        if (Tiff::segmentOffset(newOffset) + thumbnail.size() <= MaxSegmentPayload) {
            out.truncate(Tiff::segmentOffset(newOffset));
            out.append(thumbnail);
            patch.setInteger(offsetEntry, quint32(newOffset), TypeLong);
            patch.setInteger(lengthEntry, quint32(thumbnail.size()), TypeLong);
            return out;
        }
    }
    // Left out: the first directory no longer leads to the second.
    if (oldAtEnd)
        out.truncate(Tiff::segmentOffset(oldOffset));
    patch.put(link, 0, 4);
    return out;
}

bool IsXmpSegment(const QByteArray& app1) {
    return app1.startsWith(QByteArrayLiteral("http://ns.adobe.com/xap/1.0/\0"));
}

namespace {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Replaces the values of one property wherever the packet records it, as an attribute
// (name="6") or as an element (<name>6</name>).
void setXmpProperty(QByteArray& xmp, const QByteArray& name, const QByteArray& value) {
    for (qsizetype at = xmp.indexOf(name); at >= 0; at = xmp.indexOf(name, at + 1)) {
        const char before = at > 0 ? xmp.at(at - 1) : '\0';
        qsizetype p = at + name.size();
        if (before == '<') { // an element: its text runs to the next tag
            if (p >= xmp.size() || xmp.at(p) != '>')
                continue;
            const qsizetype close = xmp.indexOf('<', p + 1);
            if (close < 0)
                continue;
            xmp.replace(p + 1, close - p - 1, value);
        } else if (isXmlSpace(before)) { // an attribute: its value lies between quotes
            while (p < xmp.size() && isXmlSpace(xmp.at(p)))
                ++p;
            if (p >= xmp.size() || xmp.at(p) != '=')
                continue;
            ++p;
            while (p < xmp.size() && isXmlSpace(xmp.at(p)))
                ++p;
            if (p >= xmp.size() || (xmp.at(p) != '"' && xmp.at(p) != '\''))
                continue;
            const qsizetype close = xmp.indexOf(xmp.at(p), p + 1);
            if (close < 0)
                continue;
            xmp.replace(p + 1, close - p - 1, value);
        }
    }
}

} // namespace

QByteArray XmpForWrittenPicture(const QByteArray& app1, const QSize& size) {
    if (!IsXmpSegment(app1) || size.isEmpty())
        return app1;
    QByteArray out = app1;
    const QByteArray width = QByteArray::number(size.width());
    const QByteArray height = QByteArray::number(size.height());
    setXmpProperty(out, QByteArrayLiteral("tiff:Orientation"), QByteArrayLiteral("1"));
    setXmpProperty(out, QByteArrayLiteral("tiff:ImageWidth"), width);
    setXmpProperty(out, QByteArrayLiteral("tiff:ImageLength"), height);
    setXmpProperty(out, QByteArrayLiteral("exif:PixelXDimension"), width);
    setXmpProperty(out, QByteArrayLiteral("exif:PixelYDimension"), height);
    return out;
}

QImage ApplyOrientation(QImage stored, int orientation) {
    // Mirroring an image of which this is the only copy works in place: a large photo is not
    // held twice for it.
    switch (orientation) {
    case 2:
        return std::move(stored).mirrored(true, false);
    case 3:
        return std::move(stored).mirrored(true, true);
    case 4:
        return std::move(stored).mirrored(false, true);
    case 5:
        return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7:
        return stored.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

QSize OrientedSize(const QSize& stored, int orientation) {
    return OrientationTransposes(orientation) ? stored.transposed() : stored;
}

} // namespace kv
