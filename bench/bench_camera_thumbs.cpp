// Thumbnails of a camera folder: 12-megapixel JPEGs, each a picture of its own, that carry the
// 160 x 120 thumbnail cameras store in their EXIF segment (made by the tests' EXIF fixture, with a
// maker note of the size cameras write), against the same pictures without it.
//   first screen  the folder view (one for all runs, as in the window, after showing a small
//                 start folder) set to the folder, until every cell on screen has its thumbnail
//   all           MakeThumbnail over the whole folder on a pool of five threads (the view's),
//                 against libjpeg-turbo called here on the same files, on the same pool, doing
//                 the same work: for the camera files, reading the file's header and EXIF segment,
//                 decoding the stored thumbnail and shrinking it to the cell; for the others, the
//                 scaled decode (DCT scaling to the smallest size covering the cell, then a
//                 smooth shrink)
// Files are read once before measuring, so every figure is of a warm disk cache.
//
//   bench_camera_thumbs [runs] [count] [folder]

#include "BenchJpeg.h"
#include "BenchSupport.h"
#include "BenchThumbView.h"
#include "ExifData.h"
#include "ExifFixtures.h"
#include "FolderThumbModel.h"
#include "FolderThumbView.h"
#include "JpegCodec.h"
#include "ThumbnailMaker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 4000, kHeight = 3000; // 12 megapixels
// A maker note as large as cameras write: the bytes a reader must get past in the segment.
constexpr int kMakerNoteBytes = 24 * 1024;

QByteArray cameraExif(const QByteArray& thumbnail) {
    kvtest::ExifFields fields;
    fields.orientation = 1;
    fields.recordedSize = QSize(kWidth, kHeight);
    fields.thumbnail = thumbnail;
    fields.makerNote = QByteArray(kMakerNoteBytes, '\x5A');
    return kvtest::exifSegment(fields);
}

QString fileName(const QString& dir, int i) {
    return dir + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Both folders, made once and reused: plain/ without stored thumbnails, camera/ with them, each
// file a picture of its own.
bool ensureFolders(const QString& root, int count) {
    const QString plain = root + QStringLiteral("/plain"),
                  camera = root + QStringLiteral("/camera");
    if (QFileInfo::exists(fileName(plain, count - 1)) &&
        QFileInfo::exists(fileName(camera, count - 1)))
        return true;
    QDir().mkpath(plain);
    QDir().mkpath(camera);
    std::printf("making %d distinct pictures of %dx%d, each with and without a stored thumbnail, "
                "in %s (once)...\n",
                count, kWidth, kHeight, qPrintable(root));
    std::fflush(stdout);
    QList<int> indexes;
    for (int i = 0; i < count; ++i)
        indexes << i;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    std::atomic<bool> ok{true};
    QtConcurrent::blockingMap(&pool, indexes, [&](int i) {
        const QImage picture = kvbench::photoPicture(i, kWidth, kHeight);
        kv::TIOParams params; // quality 80, 2x2 subsampling: a camera's usual setting
        const QImage small =
            picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        kv::TIOParams withExif;
        withExif.JpegMarkers.append({0xE1, cameraExif(kv::EncodeJpeg(small, kv::TIOParams()))});
        if (!writeFile(fileName(plain, i), kv::EncodeJpeg(picture, params)) ||
            !writeFile(fileName(camera, i), kv::EncodeJpeg(picture, withExif)))
            ok = false;
    });
    return ok;
}

using kvbench::screenReady;

// One view for all runs, as in the window; each run goes to a folder path the view has not
// seen (a link to the folder), so no thumbnail comes from its cache.
double firstScreenMs(kv::FolderThumbView& view, const QString& folder) {
    QElapsedTimer clock;
    clock.start();
    view.setFolder(folder);
    while (!screenReady(view))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return clock.nsecsElapsed() / 1e6;
}

QString freshLink(const QString& root, const QString& target, const QString& name) {
    const QString link = root + QStringLiteral("/links/") + name;
    QDir().mkpath(root + QStringLiteral("/links"));
    QFile::remove(link);
    return QFile::link(target, link) ? link : QString();
}

// The smallest DCT scale n/8 whose output still covers want.
int scaleFor(const QSize& src, const QSize& want) {
    for (int n = 1; n < 8; ++n) {
        if ((src.width() * n + 7) / 8 >= want.width() &&
            (src.height() * n + 7) / 8 >= want.height())
            return n;
    }
    return 8;
}

// Decodes at the smallest scale that covers the cell's size for a picture of the given size,
// and shrinks smoothly to it: what a thumbnail takes of the library alone.
bool decodeShrunk(jpeg_decompress_struct& cinfo, const QSize& picture, const QSize& box) {
    const QSize src(int(cinfo.image_width), int(cinfo.image_height));
    const QSize want = kv::FitInto(picture, box);
    cinfo.scale_num = unsigned(scaleFor(src, want));
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.do_block_smoothing = FALSE;
    cinfo.out_color_space = JCS_EXT_RGBX;
    const QImage out = kvbench::decodeRows(cinfo, QImage::Format_RGBX8888);
    return !out.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).isNull();
}

// The library alone on a file: its header read (with the EXIF segment when stored is set), then
// either the stored thumbnail decoded from the segment or the picture's own scaled decode.
bool libraryThumbnail(const QString& path, const QSize& box, bool stored) {
    kvbench::LibraryJpegFile file(path, stored ? JPEG_APP0 + 1 : -1);
    if (!file.ok())
        return false;
    const QSize picture(int(file.cinfo.image_width), int(file.cinfo.image_height));
    if (!stored)
        return decodeShrunk(file.cinfo, picture, box);
    // The thumbnail's place in the segment, found by the EXIF reading both sides share: a few
    // dozen bytes against the decode.
    kv::ExifData exif;
    for (jpeg_saved_marker_ptr m = file.cinfo.marker_list; m && exif.thumbnail.isEmpty();
         m = m->next)
        kv::ExifData::parse(QByteArray::fromRawData(reinterpret_cast<const char*>(m->data),
                                                    qsizetype(m->data_length)),
                            exif);
    jpeg_decompress_struct thumb;
    jpeg_error_mgr err;
    thumb.err = jpeg_std_error(&err);
    jpeg_create_decompress(&thumb);
    jpeg_mem_src(&thumb, reinterpret_cast<const unsigned char*>(exif.thumbnail.constData()),
                 static_cast<unsigned long>(exif.thumbnail.size()));
    jpeg_read_header(&thumb, TRUE);
    const bool made = decodeShrunk(thumb, picture, box);
    jpeg_destroy_decompress(&thumb);
    return made;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(5, atoi(argv[1])) : 5;
    const int count = argc > 2 ? qMax(1, atoi(argv[2])) : 1000;
    const QString root = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                  : QStringLiteral("/tmp/kv-camera-bench-%1").arg(count);
    if (!ensureFolders(root, count)) {
        std::fprintf(stderr, "cannot make the folders in %s\n", qPrintable(root));
        return 1;
    }
    const QString plain = root + QStringLiteral("/plain"),
                  camera = root + QStringLiteral("/camera");
    QStringList plainFiles, cameraFiles;
    for (int i = 0; i < count; ++i) {
        plainFiles << fileName(plain, i);
        cameraFiles << fileName(camera, i);
    }
    for (const QStringList* files : {&plainFiles, &cameraFiles})
        for (const QString& f : *files) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                file.readAll();
        }
    std::printf("%d JPEGs of %dx%d each way (%.1f MB a file); median (min..max) of %d runs\n",
                count, kWidth, kHeight, QFileInfo(plainFiles.first()).size() / 1e6, runs);

    std::vector<double> screenCamera, screenPlain;
    {
        kv::FolderThumbView view;
        view.resize(320, 745);
        view.show();
        QCoreApplication::processEvents();
        // The window shows its start folder before the user goes anywhere: the process's first
        // folder (threads started, readers loaded) is not what a folder change costs.
        const QString start = root + QStringLiteral("/start");
        QDir().mkpath(start);
        QFile::copy(cameraFiles.first(), start + QStringLiteral("/IMG_0000.JPG"));
        QFile::copy(plainFiles.first(), start + QStringLiteral("/IMG_0001.JPG"));
        firstScreenMs(view, start);
        for (int i = 0; i < runs; ++i) {
            const QString cameraLink = freshLink(root, camera, QStringLiteral("camera%1").arg(i));
            const QString plainLink = freshLink(root, plain, QStringLiteral("plain%1").arg(i));
            if (cameraLink.isEmpty() || plainLink.isEmpty()) {
                std::fprintf(stderr, "cannot link the folders in %s\n", qPrintable(root));
                return 1;
            }
            screenCamera.push_back(firstScreenMs(view, cameraLink));
            screenPlain.push_back(firstScreenMs(view, plainLink));
        }
        QDir(root + QStringLiteral("/links")).removeRecursively();
    }

    QThreadPool pool;
    pool.setMaxThreadCount(kv::FolderThumbModel::kMaxThreads);
    const QSize box = kv::FolderThumbModel::thumbnailBox();
    std::atomic<int> failures{0};
    const auto timeAll = [&](const QStringList& files, auto work) {
        QElapsedTimer t;
        t.start();
        QtConcurrent::blockingMap(&pool, files, [&](const QString& f) {
            if (!work(f))
                ++failures;
        });
        return t.nsecsElapsed() / 1e6;
    };
    std::vector<double> allCamera, allPlain, libraryCamera, libraryPlain;
    const auto ours = [&](const QString& f) { return !kv::MakeThumbnail(f, box).image.isNull(); };
    for (int i = 0; i < runs; ++i) {
        allCamera.push_back(timeAll(cameraFiles, ours));
        libraryCamera.push_back(
            timeAll(cameraFiles, [&](const QString& f) { return libraryThumbnail(f, box, true); }));
        allPlain.push_back(timeAll(plainFiles, ours));
        libraryPlain.push_back(
            timeAll(plainFiles, [&](const QString& f) { return libraryThumbnail(f, box, false); }));
    }

    const auto line = [](const char* what, const std::vector<double>& v) {
        const kvbench::Stats s = kvbench::stats(v);
        std::printf("  %-62s %9.1f ms (%.1f..%.1f)\n", what, s.median, s.low, s.high);
    };
    const auto median = [](const std::vector<double>& v) { return kvbench::stats(v).median; };
    std::printf("first screen after the folder change (target <= 50 ms with stored thumbnails):\n");
    line("camera folder", screenCamera);
    line("folder without stored thumbnails", screenPlain);
    std::printf("all thumbnails, %d threads, against libjpeg-turbo doing the same work here:\n",
                kv::FolderThumbModel::kMaxThreads);
    line("camera folder, MakeThumbnail", allCamera);
    line("camera folder, library: header, stored thumbnail decoded", libraryCamera);
    line("folder without stored thumbnails, MakeThumbnail", allPlain);
    line("folder without stored thumbnails, library: scaled decode", libraryPlain);
    std::printf("camera folder, ours over the library's stored-thumbnail read: %.2f (1.00 = as "
                "fast)\n",
                median(allCamera) / median(libraryCamera));
    std::printf("without stored thumbnails, ours over the library's scaled decode: %.2f\n",
                median(allPlain) / median(libraryPlain));
    std::printf("stored thumbnails against our own scaled decode of the same pictures: %.1fx\n",
                median(allPlain) / median(allCamera));
    std::printf("failures: %d\n", failures.load());
    return failures.load() == 0 ? 0 : 1;
}
