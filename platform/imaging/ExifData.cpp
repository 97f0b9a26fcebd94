#include "ExifData.h"

#include <QTransform>

namespace kv {

namespace {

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
        const int count = entryCount(ifd);
        for (int i = 0; i < count; ++i) {
            if (int(u16(entryOffset(ifd, i))) == tag)
                return entryOffset(ifd, i);
        }
        return -1;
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

    // Where an entry lies in the whole segment, for rewriting it.
    static qint64 segmentOffset(qint64 offset) { return Base + offset; }
    bool littleEndian() const { return m_little; }

private:
    static constexpr qint64 Base = 6; // the TIFF header follows "Exif\0\0"
    const QByteArray& m_data;
    bool m_little = true;
    bool m_valid = false;
};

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
    const qint64 entry = tiff.find(tiff.firstIfd(), TagOrientation);
    if (entry < 0)
        return app1;
    // A SHORT of count 1 holding 1, whatever type and count the entry had: its value then
    // lies in the entry itself, and no other byte of the segment moves.
    const bool little = tiff.littleEndian();
    const auto put = [little](char* p, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            p[little ? i : bytes - 1 - i] = char((value >> (8 * i)) & 0xFF);
    };
    QByteArray out = app1;
    char* p = out.data() + Tiff::segmentOffset(entry);
    put(p + 2, TypeShort, 2);
    put(p + 4, 1, 4); // count
    put(p + 8, 1, 2);
    put(p + 10, 0, 2);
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
