#include "ThumbnailMaker.h"

#include "Jpeg2000Reader.h"
#include "JpegDataCheck.h"
#include "PictureCompleteness.h"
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

bool looksLikeJpeg2000(std::FILE* f) {
    char head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::rewind(f);
    return LooksLikeJpeg2000(QByteArray(head, int(n)));
}

// The bytes of the file f has open (never reopened by name, which a pipe put in its place
// could hold for ever), without a copy where the system can map them; file must outlive them.
QByteArray fileBytes(std::FILE* f, QFile& file) {
    if (!file.open(f, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || file.size() <= 0)
        return {};
    if (uchar* mapped = file.map(0, file.size()))
        return QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    return file.readAll();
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
    QSize size;
    std::unique_lock<QMutex> oneAtATime;
};

bool decodeJpeg(JpegJob& job, std::FILE* f, const QSize& box, bool headerOnly,
                const std::function<bool()>& cancelled) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.err.mgr);
    job.err.mgr.error_exit = jpegErrorExit;
    job.err.mgr.emit_message = jpegWarning;
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        job.out = QImage();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    job.size = QSize(int(cinfo.image_width), int(cinfo.image_height));
    if (headerOnly || job.size.isEmpty() ||
        !PictureSizeAllowed(cinfo.image_width, cinfo.image_height) ||
        qint64(cinfo.image_width) * cinfo.image_height > kMaxThumbnailSourcePixels ||
        !jpegDataCanHoldScans(f)) {
        jpeg_destroy_decompress(&cinfo);
        return headerOnly;
    }
    const QSize want = FitInto(job.size, box);
    cinfo.scale_num = unsigned(scaleNumerator(job.size, want));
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
    return true;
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
    const bool scaledRead = want.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize);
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
    const QSize fit = FitInto(img.size(), box);
    t.image =
        img.size() == fit ? img : img.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return t;
}

// Decoded by the programs' own reader at the smallest resolution level that covers the box:
// the wavelet counterpart of the JPEG's reduced DCT scale.
Thumbnail jpeg2000(std::FILE* f, const QSize& box) {
    Thumbnail t;
    QFile file;
    const QByteArray data = fileBytes(f, file);
    QImage img;
    if (!DecodeJpeg2000(data, img, box, &t.pictureSize))
        return t;
    const QSize fit = FitInto(t.pictureSize, box);
    t.image =
        img.size() == fit ? img : img.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
            return jpeg2000(f.get(), box);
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
    return reader.size();
}

} // namespace kv
