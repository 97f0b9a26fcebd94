#include "ImagingFixtures.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>

namespace kvtest {

namespace {

struct ThrowingErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void jumpOut(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<ThrowingErrors*>(cinfo->err)->jump, 1);
}
void silent(j_common_ptr, int) {}

} // namespace

QImage gradientPicture(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1),
                           (x + y) * 255 / qMax(1, width + height - 2));
    }
    return img;
}

namespace {
// Kept outside the function that calls setjmp, so a jump leaves none of it indeterminate.
struct InspectJob {
    jpeg_decompress_struct cinfo;
    ThrowingErrors err;
    JpegHeader h;
};

void inspectInto(InspectJob& job, const QByteArray& data) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    JpegHeader& h = job.h;
    if (setjmp(job.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        h = JpegHeader();
        return;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    for (int i = 0; i < 16; ++i)
        jpeg_save_markers(&cinfo, JPEG_APP0 + i, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    h.colorSpace = cinfo.jpeg_color_space;
    h.components = cinfo.num_components;
    h.progressive = cinfo.progressive_mode != 0;
    for (int i = 0; i < cinfo.num_components; ++i)
        h.sampling.append({cinfo.comp_info[i].h_samp_factor, cinfo.comp_info[i].v_samp_factor});
    for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
        if (!cinfo.quant_tbl_ptrs[t])
            continue;
        QList<quint16> table;
        for (int k = 0; k < DCTSIZE2; ++k)
            table.append(cinfo.quant_tbl_ptrs[t]->quantval[k]);
        h.quantTables.append(table);
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        h.markers.append(
            {m->marker, QByteArray(reinterpret_cast<const char*>(m->data), int(m->data_length))});
    jpeg_destroy_decompress(&cinfo);
    h.ok = true;
}
} // namespace

JpegHeader inspectJpeg(const QByteArray& data) {
    auto job = std::make_unique<InspectJob>();
    job->cinfo.err = jpeg_std_error(&job->err.pub);
    job->err.pub.error_exit = jumpOut;
    job->err.pub.emit_message = silent;
    inspectInto(*job, data);
    return job->h;
}

QList<QList<quint16>> libjpegTables(int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    QList<QList<quint16>> tables;
    for (int t = 0; t < 2; ++t) {
        QList<quint16> table;
        for (int k = 0; k < DCTSIZE2; ++k)
            table.append(cinfo.quant_tbl_ptrs[t]->quantval[k]);
        tables.append(table);
    }
    jpeg_destroy_compress(&cinfo);
    return tables;
}

QByteArray compressJpeg(int width, int height, int inputComponents, int inColorSpace,
                        const std::function<void(jpeg_compress_struct&)>& setUp,
                        const std::function<void(jpeg_compress_struct&)>& writeRows) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = inputComponents;
    cinfo.in_color_space = static_cast<J_COLOR_SPACE>(inColorSpace);
    jpeg_set_defaults(&cinfo);
    setUp(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    writeRows(cinfo);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

QByteArray makeJpeg(const QImage& source, int colorSpace, bool progressive,
                    const QList<kv::JpegMarker>& markers, bool adobeMarker) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    const auto space = static_cast<J_COLOR_SPACE>(colorSpace);
    const bool grey = space == JCS_GRAYSCALE;
    const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
    const int components = grey ? 1 : (cmyk ? 4 : 3);
    const int inSpace = grey ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : JCS_RGB);
    const auto setUp = [&](jpeg_compress_struct& cinfo) {
        jpeg_set_colorspace(&cinfo, space);
        jpeg_set_quality(&cinfo, 95, TRUE);
        if (cmyk)
            cinfo.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
        if (progressive)
            jpeg_simple_progression(&cinfo);
    };
    const auto writeRows = [&](jpeg_compress_struct& cinfo) {
        for (const kv::JpegMarker& m : markers)
            jpeg_write_marker(&cinfo, m.code, reinterpret_cast<const JOCTET*>(m.data.constData()),
                              unsigned(m.data.size()));
        std::vector<JSAMPLE> row(size_t(rgb.width()) * 4);
        while (cinfo.next_scanline < cinfo.image_height) {
            const auto* in =
                reinterpret_cast<const QRgb*>(rgb.constScanLine(int(cinfo.next_scanline)));
            for (int x = 0; x < rgb.width(); ++x) {
                const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
                if (grey) {
                    row[size_t(x)] = JSAMPLE(qGray(in[x]));
                } else if (cmyk && adobeMarker) { // inverted, as Adobe's writers store it
                    row[size_t(x) * 4 + 0] = JSAMPLE(r);
                    row[size_t(x) * 4 + 1] = JSAMPLE(g);
                    row[size_t(x) * 4 + 2] = JSAMPLE(b);
                    row[size_t(x) * 4 + 3] = 255;
                } else if (cmyk) { // plain ink amounts
                    row[size_t(x) * 4 + 0] = JSAMPLE(255 - r);
                    row[size_t(x) * 4 + 1] = JSAMPLE(255 - g);
                    row[size_t(x) * 4 + 2] = JSAMPLE(255 - b);
                    row[size_t(x) * 4 + 3] = 0;
                } else {
                    row[size_t(x) * 3 + 0] = JSAMPLE(r);
                    row[size_t(x) * 3 + 1] = JSAMPLE(g);
                    row[size_t(x) * 3 + 2] = JSAMPLE(b);
                }
            }
            JSAMPROW p = row.data();
            jpeg_write_scanlines(&cinfo, &p, 1);
        }
    };
    return compressJpeg(rgb.width(), rgb.height(), components, inSpace, setUp, writeRows);
}

QByteArray makeManyScanJpeg(int pointTransform) {
    std::vector<jpeg_scan_info> scans;
    for (int k = 0; k < 64; ++k) {
        for (int ah = 0; ah <= pointTransform; ++ah) {
            jpeg_scan_info s{};
            s.comps_in_scan = 1;
            s.component_index[0] = 0;
            s.Ss = s.Se = k;
            s.Ah = ah == 0 ? 0 : pointTransform - ah + 1;
            s.Al = pointTransform - ah;
            scans.push_back(s);
        }
    }
    const QImage grey = gradientPicture(16, 16).convertToFormat(QImage::Format_Grayscale8);
    const auto setUp = [&](jpeg_compress_struct& cinfo) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    };
    const auto writeRows = [&](jpeg_compress_struct& cinfo) {
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(grey.constScanLine(int(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
    };
    return compressJpeg(grey.width(), grey.height(), 1, JCS_GRAYSCALE, setUp, writeRows);
}

namespace {
struct OutStream {
    QByteArray data;
    qint64 pos = 0;
};
OPJ_SIZE_T outWrite(void* buf, OPJ_SIZE_T n, void* user) {
    auto* s = static_cast<OutStream*>(user);
    if (s->data.size() < s->pos + qint64(n))
        s->data.resize(s->pos + qint64(n));
    std::memcpy(s->data.data() + s->pos, buf, n);
    s->pos += qint64(n);
    return n;
}
OPJ_OFF_T outSkip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<OutStream*>(user);
    s->pos += n;
    if (s->data.size() < s->pos)
        s->data.resize(s->pos);
    return n;
}
OPJ_BOOL outSeek(OPJ_OFF_T p, void* user) {
    static_cast<OutStream*>(user)->pos = p;
    return OPJ_TRUE;
}
} // namespace

QByteArray makeJpeg2000(const QImage& picture, bool jp2, int resolutions) {
    Jpeg2000Coding coding;
    coding.resolutions = resolutions;
    return makeJpeg2000(picture, jp2, coding);
}

QByteArray makeJpeg2000(const QImage& picture, bool jp2, const Jpeg2000Coding& coding) {
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const bool alpha = picture.hasAlphaChannel();
    const QImage src = grey ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    const int n = grey ? 1 : (alpha ? 4 : 3);
    std::vector<opj_image_cmptparm_t> parms(static_cast<size_t>(n));
    for (auto& p : parms) {
        std::memset(&p, 0, sizeof p);
        p.dx = p.dy = 1;
        p.w = OPJ_UINT32(src.width());
        p.h = OPJ_UINT32(src.height());
        p.prec = 8;
        p.sgnd = 0;
    }
    opj_image_t* image =
        opj_image_create(OPJ_UINT32(n), parms.data(), grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(src.width());
    image->y1 = OPJ_UINT32(src.height());
    if (alpha)
        image->comps[3].alpha = 1;
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            const size_t i = size_t(y) * size_t(src.width()) + size_t(x);
            if (grey) {
                image->comps[0].data[i] = src.constScanLine(y)[x];
                continue;
            }
            const QRgb px = reinterpret_cast<const QRgb*>(src.constScanLine(y))[x];
            image->comps[0].data[i] = qRed(px);
            image->comps[1].data[i] = qGreen(px);
            image->comps[2].data[i] = qBlue(px);
            if (alpha)
                image->comps[3].data[i] = qAlpha(px);
        }
    }
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0; // lossless
    params.cp_disto_alloc = 1;
    params.numresolution = coding.resolutions;
    if (coding.tileSide) {
        params.tile_size_on = OPJ_TRUE;
        params.cp_tdx = params.cp_tdy = coding.tileSide;
    }
    if (coding.codeBlockSide)
        params.cblockw_init = params.cblockh_init = coding.codeBlockSide;
    if (coding.precinctSide) {
        params.csty |= 0x01;
        params.res_spec = coding.resolutions;
        for (int r = 0; r < coding.resolutions; ++r)
            params.prcw_init[r] = params.prch_init[r] = coding.precinctSide;
    }
    opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_setup_encoder(codec, &params, image);
    OutStream out;
    opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, outWrite);
    opj_stream_set_skip_function(stream, outSkip);
    opj_stream_set_seek_function(stream, outSeek);
    const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok)
        throw std::runtime_error("OpenJPEG could not encode the fixture");
    return out.data;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

int maxChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c) {
            worst = qMax(worst, qAbs(qRed(p[c]) - qRed(q[c])));
            worst = qMax(worst, qAbs(qGreen(p[c]) - qGreen(q[c])));
            worst = qMax(worst, qAbs(qBlue(p[c]) - qBlue(q[c])));
        }
    }
    return worst;
}

double meanChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            sum += qAbs(qRed(p[c]) - qRed(q[c])) + qAbs(qGreen(p[c]) - qGreen(q[c])) +
                   qAbs(qBlue(p[c]) - qBlue(q[c]));
    }
    return sum / (3.0 * x.width() * x.height());
}

} // namespace kvtest
