#include "ThumbnailMaker.h"

#include "ExifData.h"
#include "Jpeg2000Reader.h"
#include "JpegCodec.h"
#include "JpegDataCheck.h"
#include "PictureCompleteness.h"
#include "PictureIO.h"
#include "PictureLimits.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv {

QSize FitInto(const QSize& src, const QSize& box) {
    if (src.isEmpty() || box.isEmpty())
        return QSize();
    if (src.width() <= box.width() && src.height() <= box.height())
        return src;
    return src.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

namespace {

bool looksLikeJpeg2000(std::FILE* f) {
    char head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::rewind(f);
    return LooksLikeJpeg2000(QByteArray(head, int(n)));
}

// The bytes of the file f has open (never reopened by name, which a pipe put in its place
// could hold for ever), without a copy where the system can map them; file must outlive them.
QByteArray fileBytes(std::FILE* f, QFile& file) {
    if (!file.open(f, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    return OpenFileBytes(file);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};

using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Only a regular file is read. Opened without waiting and checked on the open descriptor, so
// a pipe put in a listed file's place (or a link to one) cannot hold a pool thread for ever.
FilePtr openFile(const QString& path) {
#ifndef Q_OS_UNIX
    return FilePtr(std::fopen(QFile::encodeName(path).constData(), "rb"));
#else
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f)
        ::close(fd);
    return FilePtr(f);
#endif
}

bool looksLikeJpeg(std::FILE* f) {
    unsigned char magic[3] = {0, 0, 0};
    const size_t n = std::fread(magic, 1, 3, f);
    std::rewind(f);
    return n == 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
}

// Readers that cannot shrink while reading hold much memory for a moment; one such large
// picture at a time keeps the pool's memory bounded whatever the folder holds.
QMutex largeDecodeLock;

// The one-at-a-time lock, waited for only while the thumbnail is still wanted: the picture
// holding it may take seconds.
bool lockWhileWanted(std::unique_lock<QMutex>& lock, const std::function<bool()>& cancelled) {
    while (!lock.try_lock_for(std::chrono::milliseconds(20))) {
        if (cancelled && cancelled())
            return false;
    }
    return true;
}

// A progressive JPEG keeps every DCT coefficient of the whole picture until its last scan,
// whatever the scale it is decoded at. Buffers above this are made one at a time, like whole
// decodes of large pictures in other formats; a progressive 12-megapixel photo (36 MB) still
// runs alongside the others.
constexpr qint64 kLargeCoefficientBytes = 64LL * 1024 * 1024;

// A camera's stored thumbnail stands for the picture only when it shows all of it: the same
// proportions (one stored with black bars for another shape does not) and a recorded pixel size
// that is the picture's own (an editor that cropped the picture and kept the old EXIF segment
// left a thumbnail of what is no longer there).
bool storedThumbnailFits(const QSize& thumb, const QSize& stored, const QSize& recorded) {
    if (thumb.isEmpty() || stored.isEmpty())
        return false;
    if (recorded.isValid() && recorded != stored)
        return false;
    const double heightForWidth = double(thumb.width()) * stored.height() / stored.width();
    const double widthForHeight = double(thumb.height()) * stored.width() / stored.height();
    return qAbs(thumb.height() - heightForWidth) <= 1.0 &&
           qAbs(thumb.width() - widthForHeight) <= 1.0;
}

// Cameras store 160 x 120, a few up to VGA size; a segment of at most 64 KB holds nothing
// larger, whatever its header claims.
constexpr int kMaxStoredThumbnailSide = 1024;

// The stored thumbnail, shrunk to want (in stored orientation), when it is large enough and
// shows the whole picture; null otherwise. Reading it costs a fraction of a millisecond against
// tens of milliseconds for even the most reduced decode of a camera's picture. Its header is
// judged before any pixel is decoded, so a crafted one claiming a huge size costs nothing.
QImage storedThumbnail(const ExifData& exif, const QSize& stored, const QSize& want) {
    if (exif.thumbnail.isEmpty() || !LooksLikeJpeg(exif.thumbnail))
        return {};
    QBuffer bytes;
    bytes.setData(exif.thumbnail);
    JpegFileInfo header;
    if (!bytes.open(QIODevice::ReadOnly) || !ReadJpegHeader(bytes, header))
        return {};
    const QSize claimed = header.size;
    if (claimed.isEmpty() || claimed.width() > kMaxStoredThumbnailSide ||
        claimed.height() > kMaxStoredThumbnailSide ||
        !storedThumbnailFits(claimed, stored, exif.recordedSize) ||
        claimed.width() < want.width() || claimed.height() < want.height())
        return {};
    QImage thumb;
    if (!DecodeJpeg(exif.thumbnail, thumb, nullptr, {want}) || thumb.width() < want.width() ||
        thumb.height() < want.height())
        return {};
    return SmoothlyShrunk(thumb, want);
}

// Whether the file's last two bytes are a JPEG end marker; the file's position is kept.
bool endsWithEndMarker(QFile& file) {
    const qint64 resume = file.pos();
    const bool marker =
        file.size() >= 2 && file.seek(file.size() - 2) && file.read(2) == "\xFF\xD9";
    return file.seek(resume) && marker;
}

// The file f has open, for the JPEG decoder (never reopened by name, which a pipe put in its
// place could hold for ever); f keeps the handle.
bool openJpeg(std::FILE* f, QFile& file) {
    return file.open(fileno(f), QIODevice::ReadOnly | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle) &&
           file.seek(0);
}

// Decoded by the preview's own decoder, at the smallest DCT scale that covers the cell, so the
// two never disagree about a file; made in stored orientation and turned at the end, like the
// picture itself.
Thumbnail jpeg(std::FILE* f, const QSize& box, const std::function<bool()>& cancelled) {
    Thumbnail t;
    QFile file;
    JpegFileInfo header;
    if (!openJpeg(f, file) || !ReadJpegHeader(file, header))
        return t;
    const ExifData exif = ExifData::fromMarkers(header.markers);
    t.pictureSize = OrientedSize(header.size, exif.orientation);
    if (!PictureSizeAllowed(header.size.width(), header.size.height()))
        return t;
    const QSize want = OrientedSize(FitInto(t.pictureSize, box), exif.orientation);
    // The camera's own thumbnail is taken only from a file that reaches its end marker: a
    // cut-off photo goes on to the decode below, which refuses it as the preview does.
    if (endsWithEndMarker(file)) {
        QImage stored = storedThumbnail(exif, header.size, want);
        if (!stored.isNull()) {
            t.image = ApplyOrientation(std::move(stored), exif.orientation);
            return t;
        }
    }
    std::unique_lock<QMutex> oneAtATime(largeDecodeLock, std::defer_lock);
    if (header.coefficientBytes > kLargeCoefficientBytes && !lockWhileWanted(oneAtATime, cancelled))
        return t;
    QImage decoded;
    if (!file.seek(0) || !DecodeJpeg(file, decoded, nullptr, {want, cancelled}))
        return t;
    t.image = ApplyOrientation(SmoothlyShrunk(decoded, want), exif.orientation);
    return t;
}

// Other formats whose reader cannot shrink while reading hold the whole picture a moment.
constexpr qint64 kLargeWholeDecodePixels = 16LL * 1024 * 1024;

Thumbnail otherFormat(const QString& path, const QSize& box) {
    Thumbnail t;
    QImageReader reader(path);
    // Content alone cannot tell a Targa file (its header reads as a cursor's); the preview's
    // loader goes by the name for it too.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("tga") || suffix == QLatin1String("targa"))
        reader.setFormat("tga");
    else
        reader.setDecideFormatFromContent(true);
    // Turned as the file says (a TIFF's orientation tag), after any scaling while reading.
    reader.setAutoTransform(true);
    t.pictureSize = reader.size();
    if (t.pictureSize.isValid() &&
        (!PictureSizeAllowed(t.pictureSize.width(), t.pictureSize.height()) ||
         qint64(t.pictureSize.width()) * t.pictureSize.height() > kMaxThumbnailSourcePixels))
        return t;
    {
        FilePtr f = openFile(path);
        QFile file;
        if (!f || !PictureDataComplete(fileBytes(f.get(), file), reader.format()))
            return t;
    }
    const QSize want = FitInto(t.pictureSize, box);
    // A reader's own scaling shrinks a palette picture in its palette, losing partial
    // transparency: such pictures are read whole and shrunk from a 32-bit copy below.
    const QImage::Format stored = reader.imageFormat();
    const bool paletted = stored == QImage::Format_Indexed8 || stored == QImage::Format_Mono ||
                          stored == QImage::Format_MonoLSB;
    const bool scaledRead =
        want.isValid() && !paletted && reader.supportsOption(QImageIOHandler::ScaledSize);
    if (scaledRead)
        reader.setScaledSize(want);
    const bool large = !scaledRead && (!t.pictureSize.isValid() ||
                                       qint64(t.pictureSize.width()) * t.pictureSize.height() >
                                           kLargeWholeDecodePixels);
    std::unique_lock<QMutex> oneAtATime(largeDecodeLock, std::defer_lock);
    if (large)
        oneAtATime.lock();
    // Held until the whole picture is gone again (it is declared after the lock).
    QImage img = reader.read();
    if (img.isNull())
        return t;
    if (!t.pictureSize.isValid())
        t.pictureSize = img.size();
    else if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        t.pictureSize.transpose();
    t.image = SmoothlyShrunk(img, FitInto(img.size(), box));
    return t;
}

// Decoded by the programs' own reader at the smallest resolution level that covers the box:
// the wavelet counterpart of the JPEG's reduced DCT scale.
Thumbnail jpeg2000(std::FILE* f, const QSize& box, const std::function<bool()>& cancelled) {
    Thumbnail t;
    QFile file;
    const QByteArray data = fileBytes(f, file);
    QImage img;
    if (!DecodeJpeg2000(data, img, box, &t.pictureSize, cancelled))
        return t;
    t.image = SmoothlyShrunk(img, FitInto(t.pictureSize, box));
    return t;
}

} // namespace

Thumbnail MakeThumbnail(const QString& path, const QSize& box,
                        const std::function<bool()>& cancelled) {
    {
        FilePtr f = openFile(path);
        if (!f)
            return Thumbnail();
        if (looksLikeJpeg(f.get()))
            return jpeg(f.get(), box, cancelled);
        if (looksLikeJpeg2000(f.get()))
            return jpeg2000(f.get(), box, cancelled);
    }
    if (cancelled && cancelled())
        return Thumbnail();
    return otherFormat(path, box);
}

QSize ReadPictureSize(const QString& path) {
    {
        FilePtr f = openFile(path);
        if (!f)
            return QSize();
        if (looksLikeJpeg(f.get())) {
            QFile file;
            JpegFileInfo header;
            if (!openJpeg(f.get(), file) || !ReadJpegHeader(file, header))
                return QSize();
            return OrientedSize(header.size, ExifData::fromMarkers(header.markers).orientation);
        }
        if (looksLikeJpeg2000(f.get())) {
            QFile file;
            return Jpeg2000Size(fileBytes(f.get(), file));
        }
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace kv
