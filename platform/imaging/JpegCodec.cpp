#include "JpegCodec.h"

#include "DecodeBudget.h"
#include "ExifData.h"
#include "JpegDataCheck.h"
#include "JpegDeviceSource.h"
#include "KvError.h"
#include "PictureLimits.h"

#include <QIODevice>
#include <QVarLengthArray>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kv {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// Format_RGB32 keeps 0xffRRGGBB in native order, so its bytes run B, G, R, 0xff.
constexpr J_COLOR_SPACE Rgb32Decode = JCS_EXT_BGRA; // sets the fourth byte to 0xff
constexpr J_COLOR_SPACE Rgb32Encode = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE Rgb32Decode = JCS_EXT_ARGB;
constexpr J_COLOR_SPACE Rgb32Encode = JCS_EXT_XRGB;
#endif

// A picture of many megabytes costs as much in page faults as in decoding when its memory is
// touched page by page; asking the kernel for huge pages cuts those faults by a factor of 512.
QImage allocatePicture(int width, int height, QImage::Format format) {
#ifdef __linux__
    constexpr size_t HugePage = size_t(2) << 20;
    const int depth = format == QImage::Format_Grayscale8 ? 1 : 4;
    const qsizetype bytesPerLine = (qsizetype(width) * depth + 3) & ~qsizetype(3);
    const size_t bytes = size_t(bytesPerLine) * size_t(height);
    if (bytes >= 4 * HugePage) {
        const size_t rounded = (bytes + HugePage - 1) / HugePage * HugePage;
        if (void* memory = std::aligned_alloc(HugePage, rounded)) {
            madvise(memory, rounded, MADV_HUGEPAGE);
            QImage image(
                static_cast<uchar*>(memory), width, height, bytesPerLine, format,
                [](void* p) { std::free(p); }, memory);
            if (!image.isNull())
                return image;
            std::free(memory);
        }
    }
#endif
    return QImage(width, height, format);
}

struct DecodeJob;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    DecodeJob* job = nullptr; // set while decoding
    char message[JMSG_LENGTH_MAX] = {};
};

void failWithMessage(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void ignoreMessage(j_common_ptr, int) {}

void setupErrors(ErrorManager& err, jpeg_common_struct& cinfo) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = failWithMessage;
    err.pub.emit_message = ignoreMessage;
}

JpegColorSpace toColorSpace(J_COLOR_SPACE cs) {
    switch (cs) {
    case JCS_GRAYSCALE:
        return JpegColorSpace::Grayscale;
    case JCS_YCbCr:
        return JpegColorSpace::YCbCr;
    case JCS_RGB:
        return JpegColorSpace::RGB;
    case JCS_CMYK:
        return JpegColorSpace::CMYK;
    case JCS_YCCK:
        return JpegColorSpace::YCCK;
    default:
        return JpegColorSpace::Unknown;
    }
}

// What a decode has done so far, held against what the picture and its data can need. libjpeg's
// progress monitor looks in before every row of every scan it reads.
struct DecodeWork {
    qint64 frameBlocks = 0;
    qint64 coefficients = 0; // decoded over all scans so far, each block counting its band
    int scan = 0;            // the scan and its row at the last look
    JDIMENSION row = 0;
    qint64 blocksPerRow = 0;
    int band = 0;
    bool ended = false; // the file ran out and the decoder was handed an end marker
    quint32 scannedComponents = 0;

    void start(const jpeg_decompress_struct& cinfo) {
        for (int c = 0; c < cinfo.num_components; ++c)
            frameBlocks +=
                qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
    }

    void look(const jpeg_decompress_struct& cinfo) {
        if (cinfo.input_scan_number == scan) {
            if (cinfo.input_iMCU_row > row)
                coefficients += qint64(cinfo.input_iMCU_row - row) * blocksPerRow * band;
        } else {
            // A new scan: what its header said was read since the last look.
            if (cinfo.comps_in_scan == 1) {
                const jpeg_component_info& c = *cinfo.cur_comp_info[0];
                blocksPerRow = qint64(c.width_in_blocks) * c.v_samp_factor;
            } else {
                blocksPerRow = qint64(cinfo.MCUs_per_row) * cinfo.blocks_in_MCU;
            }
            band = cinfo.Se - cinfo.Ss + 1;
            for (int i = 0; i < cinfo.comps_in_scan; ++i)
                scannedComponents |= 1u << (cinfo.cur_comp_info[i]->component_index & 31);
        }
        scan = cinfo.input_scan_number;
        row = cinfo.input_iMCU_row;
    }

    // Past this the scans have gone over bits already decoded, however little data they carry:
    // no valid progression does. The check of the data before decoding cannot see it, since
    // junk after each scan's data passes there for data.
    bool withinBounds() const {
        return coefficients <= DCTSIZE2 * (JpegFreeBlocks + MaxJpegCoefficientPasses * frameBlocks);
    }

    // Whether every bit of every coefficient arrived: what a file that ran out before its end
    // marker must show to be taken as whole.
    bool pictureDataComplete(const jpeg_decompress_struct& cinfo) const {
        if (cinfo.progressive_mode) {
            if (!cinfo.coef_bits)
                return false;
            for (int c = 0; c < cinfo.num_components; ++c)
                for (int k = 0; k < DCTSIZE2; ++k)
                    if (cinfo.coef_bits[c][k] != 0)
                        return false;
            return true;
        }
        for (int c = 0; c < cinfo.num_components; ++c)
            if (!(scannedComponents & (1u << (cinfo.comp_info[c].component_index & 31))))
                return false;
        return true;
    }
};

// Everything the decoder touches between setjmp and a possible longjmp lives here, outside the
// function that calls setjmp, so nothing it holds is left indeterminate by the jump.
struct DecodeJob {
    const QByteArray& data;
    const JpegDecodeOptions& options;
    QIODevice* device = nullptr; // read instead of data when set
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    bool decoding = false; // past the header
    DecodeWork work;
    QImage image;
    JpegFileInfo info;
    std::vector<JSAMPLE> cmykRows;

    bool stopAsked() const { return options.cancelled && options.cancelled(); }
};

DecodeJob& jobOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorManager*>(cinfo->err)->job;
}

// Whether the decoder is within a scan's coded data: a scan has begun and not all its rows are
// read; between scans it is reading markers.
bool insideScanData(const jpeg_decompress_struct& cinfo) {
    return cinfo.input_scan_number > 0 && cinfo.input_iMCU_row < cinfo.total_iMCU_rows;
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0 || !cinfo->is_decompressor)
        return;
    DecodeJob& job = jobOf(cinfo);
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
        // The end of the file decides nothing by itself: a Huffman decoder reading ahead finds it
        // after the last block of a file without an end marker, and one that needs more data
        // then meets the end marker supplied in its place (below). The arithmetic decoder takes
        // missing data for zeros without a word, so for it the end inside a scan is the end.
        job.work.ended = true;
        if (job.decoding && dinfo->arith_code && insideScanData(*dinfo))
            failWithMessage(cinfo);
        break;
    case JWRN_HIT_MARKER:
        // A restart marker ends a damaged interval; the decoder takes up the picture again after
        // it. Any other marker (above all the end marker, real or supplied at the end of the file)
        // means the picture's data stops before its pixels do: refused rather than shown padded
        // with grey.
        if (job.decoding && !(dinfo->restart_interval > 0 && dinfo->unread_marker >= JPEG_RST0 &&
                              dinfo->unread_marker <= JPEG_RST0 + 7))
            failWithMessage(cinfo);
        break;
    default:
        break;
    }
}

void watchProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor)
        return;
    DecodeJob& job = jobOf(cinfo);
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (job.stopAsked() || dinfo->input_scan_number > MaxJpegScans)
        longjmp(job.err.jump, 1);
    job.work.look(*dinfo);
    if (!job.work.withinBounds())
        longjmp(job.err.jump, 1);
}

void convertCmykRow(const JSAMPLE* cmyk, QRgb* out, int width, bool adobeInverted) {
    // Adobe's writers store CMYK inverted (0 = full ink); plain files store ink amounts.
    for (int x = 0; x < width; ++x, cmyk += 4) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!adobeInverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
}

void startReading(DecodeJob& job) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    jpeg_create_decompress(&cinfo);
    job.err.job = &job;
    job.err.pub.emit_message = onMessage;
    if (job.device)
        SetJpegDeviceSource(cinfo, *job.device);
    else
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(job.data.constData()),
                     static_cast<unsigned long>(job.data.size()));
    for (int i = 0; i < 16; ++i)
        jpeg_save_markers(&cinfo, JPEG_APP0 + i, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    job.info.size = QSize(int(cinfo.image_width), int(cinfo.image_height));
    job.info.colorSpace = toColorSpace(cinfo.jpeg_color_space);
    job.info.progressive = cinfo.progressive_mode != 0;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        job.info.markers.append(JpegMarker{
            m->marker, QByteArray(reinterpret_cast<const char*>(m->data), int(m->data_length))});
    }
    if (jpeg_has_multiple_scans(&cinfo)) {
        qint64 blocks = 0;
        for (int c = 0; c < cinfo.num_components; ++c)
            blocks +=
                qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
        job.info.coefficientBytes = blocks * qint64(sizeof(JBLOCK));
    }
}

bool runHeader(DecodeJob& job) {
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&job.cinfo);
        return false;
    }
    startReading(job);
    jpeg_destroy_decompress(&job.cinfo);
    return true;
}

bool runDecode(DecodeJob& job) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    startReading(job);
    if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job.progress.progress_monitor = watchProgress;
    cinfo.progress = &job.progress;

    QImage::Format format = QImage::Format_RGB32;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
    } else if (cmyk) {
        cinfo.out_color_space = JCS_CMYK;
    } else {
        cinfo.out_color_space = Rgb32Decode;
    }
    // The smallest DCT scale n/8 that still covers the wanted size: decoding at 1/8 reads an
    // eighth of the rows and skips most of the inverse transform. A picture shown reduced is
    // made with the fast transform and plain upsampling; their differences do not survive the
    // shrink.
    unsigned int numerator = 8;
    if (job.options.minimumSize.isValid()) {
        for (unsigned int n = 1; n < 8; ++n) {
            const qint64 w = (qint64(cinfo.image_width) * n + 7) / 8;
            const qint64 h = (qint64(cinfo.image_height) * n + 7) / 8;
            if (w >= job.options.minimumSize.width() && h >= job.options.minimumSize.height()) {
                numerator = n;
                break;
            }
        }
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.do_block_smoothing = FALSE;
    }
    cinfo.scale_num = numerator;
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    // The working memory is the whole picture's, whatever scale is made of it: a progressive
    // file keeps every coefficient until its last scan.
    const qint64 wholeBytes = qint64(cinfo.image_width) * cinfo.image_height *
                              (format == QImage::Format_Grayscale8 ? 1 : 4);
    cinfo.mem->max_memory_to_use = long(DecodeBudgetBytes(wholeBytes));

    job.decoding = true;
    job.work.start(cinfo);
    jpeg_start_decompress(&cinfo);
    // Every scan has been read by now when there are several; a file that ran out between them
    // is whole only when nothing it lacks was still to come.
    if (job.work.ended && !job.work.pictureDataComplete(cinfo)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job.image = allocatePicture(int(cinfo.output_width), int(cinfo.output_height), format);
    if (job.image.isNull()) { // out of memory
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const int width = int(cinfo.output_width);
    const int batch = qMax(1, cinfo.rec_outbuf_height);
    if (cmyk)
        job.cmykRows.resize(size_t(width) * 4 * size_t(batch));
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = int(cinfo.output_scanline);
        const int count = qMin(qMin(batch, 16), int(cinfo.output_height) - first);
        for (int i = 0; i < count; ++i) {
            rows[i] = cmyk ? job.cmykRows.data() + size_t(i) * size_t(width) * 4
                           : job.image.scanLine(first + i);
        }
        const int got = int(jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count)));
        if (cmyk) {
            for (int i = 0; i < got; ++i)
                convertCmykRow(rows[i], reinterpret_cast<QRgb*>(job.image.scanLine(first + i)),
                               width, cinfo.saw_Adobe_marker != 0);
        }
    }
    // The rest of the file (normally just the end marker) holds nothing needed: a missing end
    // marker alone does not make the picture unreadable.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct EncodeJob {
    const QImage& image; // already in the input format chosen below
    const TIOParams& params;
    J_COLOR_SPACE inputSpace = JCS_UNKNOWN;
    int inputComponents = 0;
    J_COLOR_SPACE fileSpace = JCS_UNKNOWN;
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> cmykRow;
};

bool isLibraryHeaderMarker(const JpegMarker& m) {
    // libjpeg writes its own JFIF and Adobe segments to match the colour model it encodes;
    // kept copies would contradict or duplicate them.
    if (m.code == JPEG_APP0 && m.data.startsWith(QByteArrayLiteral("JFIF\0")))
        return true;
    if (m.code == JPEG_APP0 + 14 && m.data.startsWith("Adobe"))
        return true;
    return false;
}

void rgbToInvertedCmyk(const QRgb* in, JSAMPLE* out, int width) {
    // Stored the way Adobe's writers do (0 = full ink), as the Adobe marker libjpeg adds says.
    for (int x = 0; x < width; ++x, out += 4) {
        const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
        const int maxc = qMax(r, qMax(g, b));
        if (maxc == 0) {
            out[0] = out[1] = out[2] = 255;
            out[3] = 0;
        } else {
            out[0] = JSAMPLE((r * 255 + maxc / 2) / maxc);
            out[1] = JSAMPLE((g * 255 + maxc / 2) / maxc);
            out[2] = JSAMPLE((b * 255 + maxc / 2) / maxc);
            out[3] = JSAMPLE(maxc);
        }
    }
}

bool runEncode(EncodeJob& job) {
    jpeg_compress_struct& cinfo = job.cinfo;
    if (setjmp(job.err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &job.buffer, &job.size);
    cinfo.image_width = JDIMENSION(job.image.width());
    cinfo.image_height = JDIMENSION(job.image.height());
    cinfo.input_components = job.inputComponents;
    cinfo.in_color_space = job.inputSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, job.fileSpace);
    jpeg_set_quality(&cinfo, 80, TRUE);
    if (job.fileSpace == JCS_YCbCr) {
        cinfo.comp_info[0].h_samp_factor = 2;
        cinfo.comp_info[0].v_samp_factor = 2;
        for (int i = 1; i < 3; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (job.params.JpegProgressive)
        jpeg_simple_progression(&cinfo);
    if (cinfo.write_JFIF_header) {
        // Keep the resolution the source file gave, which the JFIF segment carries.
        for (const JpegMarker& m : job.params.JpegMarkers) {
            if (m.code == JPEG_APP0 && m.data.startsWith(QByteArrayLiteral("JFIF\0")) &&
                m.data.size() >= 12) {
                const auto* d = reinterpret_cast<const unsigned char*>(m.data.constData());
                cinfo.density_unit = d[7];
                cinfo.X_density = UINT16((d[8] << 8) | d[9]);
                cinfo.Y_density = UINT16((d[10] << 8) | d[11]);
                break;
            }
        }
    }

    jpeg_start_compress(&cinfo, TRUE);
    for (const JpegMarker& m : job.params.JpegMarkers) {
        if (isLibraryHeaderMarker(m) || m.data.size() > 65533)
            continue;
        // The pixels are held as shown; an orientation kept from the source would turn them
        // a second time in every other program.
        const QByteArray data =
            m.code == JPEG_APP0 + 1 ? ExifData::withUprightOrientation(m.data) : m.data;
        jpeg_write_marker(&cinfo, m.code, reinterpret_cast<const JOCTET*>(data.constData()),
                          static_cast<unsigned int>(data.size()));
    }
    const bool cmyk = job.inputSpace == JCS_CMYK;
    if (cmyk)
        job.cmykRow.resize(size_t(job.image.width()) * 4);
    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        const int first = int(cinfo.next_scanline);
        int count = qMin(16, int(cinfo.image_height) - first);
        if (cmyk) {
            count = 1;
            rgbToInvertedCmyk(reinterpret_cast<const QRgb*>(job.image.constScanLine(first)),
                              job.cmykRow.data(), job.image.width());
            rows[0] = job.cmykRow.data();
        } else {
            for (int i = 0; i < count; ++i)
                rows[i] = const_cast<JSAMPROW>(job.image.constScanLine(first + i));
        }
        jpeg_write_scanlines(&cinfo, rows, JDIMENSION(count));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// What the decoders of memory and of a device share once their job is made: the picture and its
// details are handed out only when the whole decode succeeds.
bool decodeInto(DecodeJob& job, QImage& image, JpegFileInfo* info) {
    setupErrors(job.err, *reinterpret_cast<jpeg_common_struct*>(&job.cinfo));
    if (!runDecode(job))
        return false;
    image = std::move(job.image);
    if (info)
        *info = std::move(job.info);
    return true;
}

// The device's coded data tallied against the scans it claims, read through once in pieces
// before the decoder sets up anything; the device is put back where it stood.
bool deviceCanHoldScans(QIODevice& device, const JpegDecodeOptions& options) {
    if (device.isSequential())
        return true; // cannot be read twice; the decoder's own limits still hold
    const qint64 resume = device.pos();
    JpegScanTally tally;
    char chunk[64 * 1024];
    qint64 n;
    while ((n = device.read(chunk, sizeof chunk)) > 0) {
        if (options.cancelled && options.cancelled())
            return false;
        tally.feed(chunk, qsizetype(n));
    }
    return device.seek(resume) && tally.dataCanHoldScans();
}

} // namespace

bool LooksLikeJpeg(const QByteArray& data) {
    return data.size() >= 3 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8 &&
           uchar(data[2]) == 0xFF;
}

bool DecodeJpeg(const QByteArray& data, QImage& image, JpegFileInfo* info,
                const JpegDecodeOptions& options) {
    if (data.isEmpty() || !JpegDataCanHoldScans(data))
        return false;
    DecodeJob job{data, options};
    return decodeInto(job, image, info);
}

bool DecodeJpeg(QIODevice& device, QImage& image, JpegFileInfo* info,
                const JpegDecodeOptions& options) {
    static const QByteArray none;
    if (!device.isReadable() || !deviceCanHoldScans(device, options))
        return false;
    DecodeJob job{none, options, &device};
    return decodeInto(job, image, info);
}

bool ReadJpegHeader(QIODevice& device, JpegFileInfo& info) {
    static const QByteArray none;
    static const JpegDecodeOptions plain;
    if (!device.isReadable())
        return false;
    DecodeJob job{none, plain, &device};
    setupErrors(job.err, *reinterpret_cast<jpeg_common_struct*>(&job.cinfo));
    if (!runHeader(job))
        return false;
    info = std::move(job.info);
    return true;
}

QByteArray EncodeJpeg(const QImage& source, const TIOParams& params) {
    if (source.isNull())
        throw Error(QStringLiteral("There is no picture to write."));

    J_COLOR_SPACE fileSpace = JCS_YCbCr;
    switch (params.JpegColorSpace) {
    case JpegColorSpace::Grayscale:
        fileSpace = JCS_GRAYSCALE;
        break;
    case JpegColorSpace::RGB:
        fileSpace = JCS_RGB;
        break;
    case JpegColorSpace::CMYK:
        fileSpace = JCS_CMYK;
        break;
    case JpegColorSpace::YCCK:
        fileSpace = JCS_YCCK;
        break;
    default:
        break;
    }
    QImage input;
    J_COLOR_SPACE inputSpace = Rgb32Encode;
    int components = 4;
    if (fileSpace == JCS_GRAYSCALE) {
        input = source.format() == QImage::Format_Grayscale8
                    ? source
                    : source.convertToFormat(QImage::Format_Grayscale8);
        inputSpace = JCS_GRAYSCALE;
        components = 1;
    } else {
        input = source.format() == QImage::Format_RGB32
                    ? source
                    : source.convertToFormat(QImage::Format_RGB32);
        if (fileSpace == JCS_CMYK || fileSpace == JCS_YCCK)
            inputSpace = JCS_CMYK;
    }
    if (input.isNull())
        throw Error(QStringLiteral("Not enough memory to write the picture."));

    EncodeJob job{input, params, inputSpace, components, fileSpace, {}, {}, nullptr, 0, {}};
    setupErrors(job.err, *reinterpret_cast<jpeg_common_struct*>(&job.cinfo));
    const bool ok = runEncode(job);
    QByteArray bytes;
    if (ok)
        bytes = QByteArray(reinterpret_cast<const char*>(job.buffer), qsizetype(job.size));
    std::free(job.buffer);
    if (!ok)
        throw Error(QStringLiteral("JPEG error: %1").arg(QString::fromLocal8Bit(job.err.message)));
    return bytes;
}

} // namespace kv
