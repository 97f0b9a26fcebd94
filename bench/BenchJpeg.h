#pragma once
// libjpeg-turbo called alone, as the benchmarks set it against our own code: a file opened with
// its header read, the decoded rows gathered into a picture, and errors that end the work quietly
// instead of ending the program.

#include <QFile>
#include <QImage>
#include <QString>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kvbench {

// A JPEG file whose header the library has read, with the markers of one kind saved when asked
// (savedMarker, e.g. JPEG_APP0 + 1); ok() is false when the file cannot be opened.
class LibraryJpegFile {
public:
    explicit LibraryJpegFile(const QString& path, int savedMarker = -1)
        : m_file(std::fopen(QFile::encodeName(path).constData(), "rb")) {
        if (!m_file)
            return;
        cinfo.err = jpeg_std_error(&m_err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, m_file);
        if (savedMarker >= 0)
            jpeg_save_markers(&cinfo, savedMarker, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
    }
    ~LibraryJpegFile() {
        if (!m_file)
            return;
        jpeg_destroy_decompress(&cinfo);
        std::fclose(m_file);
    }
    LibraryJpegFile(const LibraryJpegFile&) = delete;
    LibraryJpegFile& operator=(const LibraryJpegFile&) = delete;
    bool ok() const { return m_file != nullptr; }

    jpeg_decompress_struct cinfo{};

private:
    jpeg_error_mgr m_err{};
    std::FILE* m_file;
};

// An uninitialised picture whose memory the system is asked to map in huge pages, as our
// loader places large pictures: where page faults are dear, a 24-megapixel picture costs more
// to fault in by 4 KiB pages than to decode.
inline QImage hugePagePicture(int width, int height, QImage::Format format) {
#ifdef __linux__
    constexpr size_t huge = size_t(2) << 20;
    const qsizetype line =
        (qsizetype(width) * (QImage::toPixelFormat(format).bitsPerPixel() / 8) + 3) & ~qsizetype(3);
    const size_t bytes = (size_t(line) * size_t(height) + huge - 1) / huge * huge;
    if (void* memory = std::aligned_alloc(huge, bytes)) {
        madvise(memory, bytes, MADV_HUGEPAGE);
        return QImage(static_cast<uchar*>(memory), width, height, line, format, std::free, memory);
    }
#endif
    return QImage(width, height, format);
}

// Starts the decompression cinfo is set up for and reads every row into a picture of format,
// whose bytes per pixel the output colour space must match; in huge pages when asked.
inline QImage decodeRows(jpeg_decompress_struct& cinfo, QImage::Format format,
                         bool hugePages = false) {
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    QImage out = hugePages ? hugePagePicture(width, height, format) : QImage(width, height, format);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return out;
}

// Set with UseQuietErrors; every libjpeg error then jumps back to the caller's setjmp(jump), and
// warnings are not printed.
struct QuietJpegErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

inline void UseQuietErrors(jpeg_decompress_struct& cinfo, QuietJpegErrors& err) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) {
        longjmp(reinterpret_cast<QuietJpegErrors*>(c->err)->jump, 1);
    };
    err.pub.emit_message = [](j_common_ptr, int) {};
}

} // namespace kvbench
