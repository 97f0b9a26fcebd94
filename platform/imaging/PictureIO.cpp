#include "PictureIO.h"

#include "ExifData.h"
#include "Jpeg2000Reader.h"
#include "JpegCodec.h"
#include "KvError.h"
#include "PictureCompleteness.h"
#include "PictureLimits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

namespace kv {

namespace {

enum class Codec { None, Jpeg, Jpeg2000, Qt };

struct Reader {
    Codec codec = Codec::None;
    QByteArray qtFormat; // for Codec::Qt
    bool operator==(const Reader& o) const { return codec == o.codec && qtFormat == o.qtFormat; }
};

// Qt's own JPEG plugin is never used: every JPEG goes through the reader that keeps its
// properties.
Reader qtReader(const QByteArray& format) {
    if (format == "jpeg" || format == "jpg")
        return {Codec::Jpeg, {}};
    return {Codec::Qt, format};
}

Reader readerForExtension(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    static const QStringList jpeg = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("jpe"), QStringLiteral("jif"),
                                     QStringLiteral("jfif")};
    static const QStringList jpeg2000 = {QStringLiteral("jp2"), QStringLiteral("j2k"),
                                         QStringLiteral("jpc"), QStringLiteral("j2c")};
    if (ext.isEmpty())
        return {};
    if (jpeg.contains(ext))
        return {Codec::Jpeg, {}};
    if (jpeg2000.contains(ext))
        return {Codec::Jpeg2000, {}};
    QByteArray format = ext.toLatin1();
    // Other names of formats Qt reads under one name only. Content alone cannot tell a Targa
    // file: its header reads as a cursor's.
    if (format == "targa")
        format = "tga";
    else if (format == "dib")
        format = "bmp";
    if (QImageReader::supportedImageFormats().contains(format))
        return qtReader(format);
    return {};
}

// The first bytes are enough for every signature tested here; Qt's readers peek at the device
// themselves and put it back where it was.
Reader readerForContent(QIODevice& device) {
    if (!device.seek(0))
        return {};
    const QByteArray head = device.peek(64);
    if (LooksLikeJpeg(head))
        return {Codec::Jpeg, {}};
    if (LooksLikeJpeg2000(head))
        return {Codec::Jpeg2000, {}};
    const QByteArray format = QImageReader::imageFormat(&device);
    if (!format.isEmpty())
        return qtReader(format);
    return {};
}

FileType fileTypeOfQtFormat(const QByteArray& format) {
    if (format == "png")
        return FileType::Png;
    if (format == "bmp" || format == "dib")
        return FileType::Bmp;
    if (format == "gif")
        return FileType::Gif;
    if (format == "tif" || format == "tiff")
        return FileType::Tiff;
    return FileType::Other;
}

// The whole of the device's data for the structure checks, without a copy where the file can
// be mapped; the device's position is kept.
QByteArray deviceBytes(QIODevice& device) {
    if (auto* file = qobject_cast<QFile*>(&device))
        return OpenFileBytes(*file);
    const qint64 resume = device.pos();
    if (!device.seek(0))
        return {};
    QByteArray all = device.readAll();
    device.seek(resume);
    return all;
}

bool readWithQt(QIODevice& device, const QByteArray& format, QImage& image,
                QByteArray& actualFormat) {
    ApplyPictureReadLimits();
    QImageReader reader(&device, format);
    reader.setDecideFormatFromContent(false);
    // Shown the way the file says it is to be seen (a TIFF's orientation tag, for one), as
    // every other viewer shows it.
    reader.setAutoTransform(true);
    if (!reader.canRead() || !PictureDataComplete(deviceBytes(device), format))
        return false;
    const QSize claimed = reader.size();
    if (claimed.isValid() && !PictureSizeAllowed(claimed.width(), claimed.height()))
        return false;
    QImage read = reader.read();
    if (read.isNull() || !PictureSizeAllowed(read.width(), read.height()))
        return false;
    image = std::move(read);
    actualFormat = reader.format().isEmpty() ? format : reader.format();
    return true;
}

bool readWith(const Reader& reader, QFile& file, QImage& image, TIOParams& params) {
    if (reader.codec == Codec::None || !file.seek(0))
        return false;
    QImage picture;
    TIOParams result;
    switch (reader.codec) {
    case Codec::None:
        return false;
    case Codec::Jpeg: {
        JpegFileInfo info;
        if (!DecodeJpeg(file, picture, &info))
            return false;
        // Held the way it is shown; the kept EXIF segment is written back saying so.
        const int orientation = ExifData::fromMarkers(info.markers).orientation;
        if (orientation != 1) {
            picture = ApplyOrientation(std::move(picture), orientation);
            if (picture.isNull()) // out of memory
                return false;
        }
        result.FileType = FileType::Jpeg;
        result.JpegColorSpace = info.colorSpace;
        result.JpegProgressive = info.progressive;
        result.JpegMarkers = std::move(info.markers);
        break;
    }
    case Codec::Jpeg2000:
        // The codestream is read at random by OpenJPEG, so the file is read whole here.
        if (!DecodeJpeg2000(file.readAll(), picture))
            return false;
        result.FileType = FileType::Jpeg2000;
        break;
    case Codec::Qt: {
        QByteArray format;
        if (!readWithQt(file, reader.qtFormat, picture, format))
            return false;
        result.FileType = fileTypeOfQtFormat(format);
        break;
    }
    }
    image = std::move(picture);
    // The JPEG properties describe the file just read; those of an earlier JPEG (its EXIF data
    // above all) must not travel into a picture from another file.
    params = std::move(result);
    return true;
}

// A file of this size cannot hold a picture within the pixel bound in any format we read.
constexpr qint64 MaxPictureFileBytes = qint64(MaxPictureMegabytes + 64) * 1024 * 1024;

// Opens the file for the decoders, which read it as they go: a photo is never held whole in
// memory beside its pixels. A file changed meanwhile at worst ends early, which the decoders
// refuse like any truncated file. False when the file cannot be read or cannot hold a picture
// we accept.
bool openPictureFile(const QString& fileName, QFile& file) {
    // Only regular files: opening a pipe or a device that happens to carry a picture's name
    // could wait for ever or never end.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    file.setFileName(fileName);
    return file.open(QIODevice::ReadOnly) && file.size() > 0 && file.size() <= MaxPictureFileBytes;
}

// Cameras store thumbnails of 160 pixels on the longer side; so is the one made here.
constexpr int ExifThumbnailSide = 160;

// A JPEG of the picture for an EXIF segment: at most ExifThumbnailSide on its longer side
// (never enlarged), without the JFIF header that a thumbnail inside EXIF does not carry.
QByteArray exifThumbnailOf(const QImage& opaque) {
    const QSize box = opaque.size().boundedTo(QSize(ExifThumbnailSide, ExifThumbnailSide));
    const QSize size = opaque.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage thumb = opaque;
    // Sampled down to a few times the size first: smoothing a whole photo would cost more than
    // writing it.
    if (thumb.width() > 4 * size.width() && thumb.height() > 4 * size.height())
        thumb = thumb.scaled(size * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (thumb.size() != size)
        thumb = thumb.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg = EncodeJpeg(thumb, TIOParams());
    // SOI, then the APP0 marker and its length, which counts itself and the header's data.
    if (jpeg.size() > 6 && uchar(jpeg[2]) == 0xFF && uchar(jpeg[3]) == 0xE0) {
        const int length = (uchar(jpeg[4]) << 8) | uchar(jpeg[5]);
        if (4 + length <= jpeg.size())
            jpeg.remove(2, 2 + length);
    }
    return jpeg;
}

// The kept segments as they are written beside `opaque`: what they record of the picture's
// size, turn and look is made true of the written picture, which may have been turned, cropped
// or padded since it was read. The thumbnail is made only for a segment that stores one.
QList<JpegMarker> markersFor(const QImage& opaque, const QList<JpegMarker>& kept) {
    constexpr int App1 = 0xE1;
    QList<JpegMarker> written = kept;
    QByteArray thumbnail;
    bool thumbnailMade = false;
    for (JpegMarker& m : written) {
        if (m.code != App1)
            continue;
        if (IsXmpSegment(m.data)) {
            m.data = XmpForWrittenPicture(m.data, opaque.size());
            continue;
        }
        ExifData exif;
        if (!ExifData::parse(m.data, exif))
            continue;
        if (!exif.thumbnail.isEmpty() && !thumbnailMade) {
            thumbnail = exifThumbnailOf(opaque);
            thumbnailMade = true;
        }
        m.data = ExifData::forWrittenPicture(m.data, opaque.size(),
                                             exif.thumbnail.isEmpty() ? QByteArray() : thumbnail);
    }
    return written;
}

} // namespace

QByteArray OpenFileBytes(QFile& file) {
    const qint64 size = file.size();
    if (size <= 0)
        return {};
    if (uchar* mapped = file.map(0, size))
        return QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    const qint64 resume = file.pos();
    if (!file.seek(0))
        return {};
    QByteArray all = file.readAll();
    file.seek(resume);
    return all;
}

void ApplyPictureReadLimits() {
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(MaxPictureMegabytes);
        return true;
    }();
    Q_UNUSED(limitSet);
}

bool LoadPicture(const QString& fileName, QImage& image, TIOParams& params) {
    QFile file;
    if (!openPictureFile(fileName, file))
        return false;

    TIOParams loaded;
    const Reader byExtension = readerForExtension(fileName);
    bool ok = readWith(byExtension, file, image, loaded);
    if (!ok) {
        const Reader byContent = readerForContent(file);
        if (!(byContent == byExtension))
            ok = readWith(byContent, file, image, loaded);
    }
    if (!ok)
        return false;
    loaded.FileName = fileName;
    params = std::move(loaded);
    return true;
}

bool LoadJpegScaled(const QString& fileName, const QSize& minimumSize, QImage& image,
                    QSize* fullSize) {
    QFile file;
    JpegFileInfo info;
    if (!openPictureFile(fileName, file) || !LooksLikeJpeg(file.peek(3)) ||
        !DecodeJpeg(file, image, &info, {minimumSize}))
        return false;
    if (fullSize)
        *fullSize = info.size;
    return true;
}

QImage BlendOntoWhite(const QImage& image) {
    if (image.isNull())
        return {};
    QImage out(image.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

QImage SmoothlyShrunk(const QImage& image, const QSize& size) {
    if (image.size() == size)
        return image;
    QImage src = image;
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
    return src.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void WriteJpegFile(const QImage& image, TIOParams& params, const QString& fileName) {
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    const auto cannotCreate = [&](const QString& why) {
        return Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, why));
    };

    const QImage opaque = image.hasAlphaChannel() ? BlendOntoWhite(image) : image;
    TIOParams written = params;
    written.JpegMarkers = markersFor(opaque, params.JpegMarkers);
    const QByteArray bytes = EncodeJpeg(opaque, written);

    // An existing file that may not be written is refused as the system would refuse to open
    // it for writing, rather than replaced behind its protection by the rename below.
    const QFileInfo target(fileName);
    if (target.exists() && (target.isDir() || !target.isWritable())) {
        QFile probe(fileName);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            throw cannotCreate(probe.errorString());
        probe.close();
    }

    // Written beside the target and renamed over it, so that a write failing part-way (a full
    // disk, say) leaves any earlier file of that name as it was.
    // Unbuffered and in a loop: when the disk fills, the system first takes part of a block
    // without complaint and only the next write fails, with the reason ("No space left on
    // device"); stopping at the short count would leave nothing but "Unknown error" to say.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw cannotCreate(file.errorString());
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString why = file.errorString();
            file.cancelWriting();
            throw cannotCreate(why);
        }
        done += written;
    }
    if (!file.commit())
        throw cannotCreate(file.errorString());
    params.FileName = fileName;
    params.FileType = FileType::Jpeg;
}

} // namespace kv
