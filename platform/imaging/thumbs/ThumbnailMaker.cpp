#include "ThumbnailMaker.h"

#include "ExifData.h"
#include "Jpeg2000Reader.h"
#include "JpegCodec.h"
#include "JpegDataCheck.h"
#include "PictureCompleteness.h"
#include "PictureIO.h"
#include "PictureLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

extern "C" {
#include <jpeglib.h>
}

namespace kv {

QSize FitInto(const QSize& src, const QSize& box) {
    if (src.isEmpty() || box.isEmpty())
        return QSize();
    if (src.width() <= box.width() && src.height() <= box.height())
        return src;
    return src.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool decoding = false;
};

extern "C" void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// A picture whose data stops before its pixels do gets no thumbnail, just as it does not load:
// the rows the decoder would make up are no part of it.
extern "C" void jpegWarning(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    if (level < 0 && err->decoding && IsJpegTruncationWarning(cinfo->err->msg_code))
        std::longjmp(err->jump, 1);
}

// Every libjpeg failure jumps back to the caller's setjmp, and truncation warnings do once
// decoding has begun.
void useJpegError(jpeg_decompress_struct& cinfo, JpegError& err) {
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.emit_message = jpegWarning;
}

// Whether the file's coded data can hold the scans it claims, read through once before the
// decoder sets up anything for them. The decoder reads on from where it stood afterwards: its
// buffer is its own, and only the file's position is taken back.
bool jpegDataCanHoldScans(std::FILE* f) {
    const long resume = std::ftell(f);
    if (resume < 0 || std::fseek(f, 0, SEEK_SET) != 0)
        return false;
    JpegScanTally tally;
    char chunk[64 * 1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        tally.feed(chunk, qsizetype(n));
    std::clearerr(f);
    return std::fseek(f, resume, SEEK_SET) == 0 && tally.dataCanHoldScans();
}

// Whether the file's last two bytes are a JPEG end marker; the file's position is kept.
bool endsWithEndMarker(std::FILE* f) {
    const long resume = std::ftell(f);
    if (resume < 0 || std::fseek(f, -2, SEEK_END) != 0)
        return false;
    unsigned char tail[2] = {};
    const bool marker = std::fread(tail, 1, 2, f) == 2 && tail[0] == 0xFF && tail[1] == 0xD9;
    std::clearerr(f);
    return std::fseek(f, resume, SEEK_SET) == 0 && marker;
}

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

// The smallest DCT scale (n/8) whose output still covers the thumbnail, so the final
// shrink has real pixels to average and the decode does the least work.
int scaleNumerator(const QSize& src, const QSize& want) {
    for (int num = 1; num < 8; ++num) {
        const qint64 w = (qint64(src.width()) * num + 7) / 8;
        const qint64 h = (qint64(src.height()) * num + 7) / 8;
        if (w >= want.width() && h >= want.height())
            return num;
    }
    return 8;
}

// Readers that cannot shrink while reading hold much memory for a moment; one such large
// picture at a time keeps the pool's memory bounded whatever the folder holds.
QMutex largeDecodeLock;

// A progressive JPEG keeps every DCT coefficient of the whole picture until its last scan,
// whatever the scale it is decoded at, and a file of a few hundred bytes may claim a picture
// of a billion pixels. Past this the decoder refuses the file instead of taking gigabytes on
// each thread; below it, real pictures of many tens of megapixels still get their thumbnail.
constexpr long kMaxJpegWorkBytes = 256L * 1024 * 1024;
// Coefficient buffers above this are made one at a time, like whole decodes of large
// pictures in other formats; a progressive 12-megapixel photo (36 MB) still runs alongside
// the others.
constexpr qint64 kLargeCoefficientBytes = 64LL * 1024 * 1024;

qint64 coefficientBytes(const jpeg_decompress_struct& cinfo) {
    qint64 blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    return blocks * qint64(sizeof(JBLOCK));
}

// The state that must survive a longjmp lives outside the function that calls setjmp; the
// lock too, so a decoder error cannot leave it held.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    QImage out;
    QSize size; // as shown, the orientation applied
    ExifData exif;
    std::unique_lock<QMutex> oneAtATime;
};

ExifData readExif(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        ExifData exif;
        if (m->marker == JPEG_APP0 + 1 &&
            ExifData::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(m->data),
                                                    qsizetype(m->data_length)),
                            exif))
            return exif;
    }
    return {};
}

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

struct HeaderJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    QSize size;
};

// The size a JPEG in memory claims in its frame header; invalid when it cannot be read.
void readHeaderSize(HeaderJob& job, const QByteArray& data) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    useJpegError(cinfo, job.err);
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        job.size = QSize();
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    job.size = QSize(int(cinfo.image_width), int(cinfo.image_height));
    jpeg_destroy_decompress(&cinfo);
}

// The stored thumbnail, shrunk to want (in stored orientation), when it is large enough and
// shows the whole picture; null otherwise. Reading it costs a fraction of a millisecond against
// tens of milliseconds for even the most reduced decode of a camera's picture. Its header is
// judged before any pixel is decoded, so a crafted one claiming a huge size costs nothing.
QImage storedThumbnail(const ExifData& exif, const QSize& stored, const QSize& want) {
    if (exif.thumbnail.isEmpty() || !LooksLikeJpeg(exif.thumbnail))
        return {};
    auto header = std::make_unique<HeaderJob>();
    readHeaderSize(*header, exif.thumbnail);
    const QSize claimed = header->size;
    if (claimed.isEmpty() || claimed.width() > kMaxStoredThumbnailSide ||
        claimed.height() > kMaxStoredThumbnailSide ||
        !storedThumbnailFits(claimed, stored, exif.recordedSize) ||
        claimed.width() < want.width() || claimed.height() < want.height())
        return {};
    QImage thumb;
    if (!DecodeJpeg(exif.thumbnail, thumb, nullptr, want) || thumb.width() < want.width() ||
        thumb.height() < want.height())
        return {};
    if (thumb.size() != want)
        thumb = thumb.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return thumb.convertToFormat(QImage::Format_RGBX8888);
}

bool decodeJpeg(JpegJob& job, std::FILE* f, const QSize& box, bool headerOnly,
                const std::function<bool()>& cancelled) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    useJpegError(cinfo, job.err);
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        job.out = QImage();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    const QSize stored(int(cinfo.image_width), int(cinfo.image_height));
    job.exif = readExif(cinfo);
    const int orientation = job.exif.orientation;
    job.size = OrientedSize(stored, orientation);
    if (headerOnly || stored.isEmpty() ||
        !PictureSizeAllowed(cinfo.image_width, cinfo.image_height) ||
        qint64(cinfo.image_width) * cinfo.image_height > kMaxThumbnailSourcePixels) {
        jpeg_destroy_decompress(&cinfo);
        return headerOnly;
    }
    // Made in stored orientation and turned at the end, like the picture itself. The camera's
    // own thumbnail is taken only from a file that reaches its end marker: a cut-off photo
    // goes on to the decode below, which refuses it as the preview does.
    const QSize want = OrientedSize(FitInto(job.size, box), orientation);
    if (endsWithEndMarker(f)) {
        job.out = storedThumbnail(job.exif, stored, want);
        if (!job.out.isNull()) {
            jpeg_destroy_decompress(&cinfo);
            job.out = ApplyOrientation(std::move(job.out), orientation);
            return true;
        }
    }
    if (!jpegDataCanHoldScans(f)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.scale_num = unsigned(scaleNumerator(stored, want));
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    jpeg_calc_output_dimensions(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegWorkBytes;
    if (jpeg_has_multiple_scans(&cinfo) && coefficientBytes(cinfo) > kLargeCoefficientBytes) {
        job.oneAtATime = std::unique_lock<QMutex>(largeDecodeLock);
        if (cancelled && cancelled()) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    // Even reduced, a picture of absurd size would need too much; refuse it unread.
    if (qint64(cinfo.output_width) * cinfo.output_height > 16LL * 1024 * 1024) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job.err.decoding = true;
    jpeg_start_decompress(&cinfo);
    // The target lives in the job, not on this frame, so a longjmp out of the decoder skips
    // no destructor.
    job.out = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGBX8888);
    if (job.out.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        if (cancelled && (cinfo.output_scanline % 32) == 0 && cancelled()) {
            jpeg_destroy_decompress(&cinfo);
            job.out = QImage();
            return false;
        }
        JSAMPROW row = job.out.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted; four bytes per pixel become RGBX in place.
            uchar* p = row;
            const bool inverted = cinfo.saw_Adobe_marker;
            for (unsigned x = 0; x < cinfo.output_width; ++x, p += 4) {
                int c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                p[0] = uchar(c * k / 255);
                p[1] = uchar(m * k / 255);
                p[2] = uchar(y * k / 255);
                p[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (job.out.size() != want)
        job.out = job.out.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    job.out = ApplyOrientation(std::move(job.out), orientation);
    return true;
}

// Other formats whose reader cannot shrink while reading hold the whole picture a moment.
constexpr qint64 kLargeWholeDecodePixels = 16LL * 1024 * 1024;

// A palette picture shrunk in its own format goes back through its palette, which loses
// partial transparency and the blended colours of the shrink; it is shrunk from a 32-bit copy.
QImage shrunkKeepingAlpha(const QImage& img, const QSize& fit) {
    if (img.size() == fit)
        return img;
    QImage src = img;
    switch (src.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        break;
    default:
        src = src.convertToFormat(src.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
        break;
    }
    return src.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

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
    t.image = shrunkKeepingAlpha(img, FitInto(img.size(), box));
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
    t.image = shrunkKeepingAlpha(img, FitInto(t.pictureSize, box));
    return t;
}

} // namespace

Thumbnail MakeThumbnail(const QString& path, const QSize& box,
                        const std::function<bool()>& cancelled) {
    {
        FilePtr f = openFile(path);
        if (!f)
            return Thumbnail();
        if (looksLikeJpeg(f.get())) {
            auto job = std::make_unique<JpegJob>();
            Thumbnail t;
            if (decodeJpeg(*job, f.get(), box, false, cancelled))
                t.image = job->out;
            t.pictureSize = job->size;
            return t;
        }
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
            auto job = std::make_unique<JpegJob>();
            decodeJpeg(*job, f.get(), QSize(), true, {});
            return job->size;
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
