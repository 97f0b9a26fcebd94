#include "PictureIO.h"

#include "Jpeg2000Reader.h"
#include "JpegCodec.h"
#include "KvError.h"
#include "PictureCompleteness.h"
#include "PictureLimits.h"

#include <QBuffer>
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

Reader readerForContent(const QByteArray& data) {
    if (LooksLikeJpeg(data))
        return {Codec::Jpeg, {}};
    if (LooksLikeJpeg2000(data))
        return {Codec::Jpeg2000, {}};
    QBuffer buffer(const_cast<QByteArray*>(&data));
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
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

bool readWithQt(const QByteArray& data, const QByteArray& format, QImage& image,
                QByteArray& actualFormat) {
    ApplyPictureReadLimits();
    QBuffer buffer(const_cast<QByteArray*>(&data));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(false);
    if (!reader.canRead() || !PictureDataComplete(data, format))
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

bool readWith(const Reader& reader, const QByteArray& data, QImage& image, TIOParams& params) {
    QImage picture;
    TIOParams result;
    switch (reader.codec) {
    case Codec::None:
        return false;
    case Codec::Jpeg: {
        JpegFileInfo info;
        if (!DecodeJpeg(data, picture, &info))
            return false;
        result.FileType = FileType::Jpeg;
        result.JpegColorSpace = info.colorSpace;
        result.JpegProgressive = info.progressive;
        result.JpegMarkers = std::move(info.markers);
        break;
    }
    case Codec::Jpeg2000:
        if (!DecodeJpeg2000(data, picture))
            return false;
        result.FileType = FileType::Jpeg2000;
        break;
    case Codec::Qt: {
        QByteArray format;
        if (!readWithQt(data, reader.qtFormat, picture, format))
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

// Read once into memory: later changes to the file (deleted, truncated meanwhile) then cannot
// reach the decoders. Empty when the file cannot be read or cannot hold a picture we accept.
QByteArray readPictureFile(const QString& fileName) {
    // Only regular files: opening a pipe or a device that happens to carry a picture's name
    // could wait for ever or never end.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPictureFileBytes)
        return {};
    return file.readAll();
}

} // namespace

void ApplyPictureReadLimits() {
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(MaxPictureMegabytes);
        return true;
    }();
    Q_UNUSED(limitSet);
}

bool LoadPicture(const QString& fileName, QImage& image, TIOParams& params) {
    const QByteArray data = readPictureFile(fileName);
    if (data.isEmpty())
        return false;

    TIOParams loaded;
    const Reader byExtension = readerForExtension(fileName);
    bool ok = readWith(byExtension, data, image, loaded);
    if (!ok) {
        const Reader byContent = readerForContent(data);
        if (!(byContent == byExtension))
            ok = readWith(byContent, data, image, loaded);
    }
    if (!ok)
        return false;
    loaded.FileName = fileName;
    params = std::move(loaded);
    return true;
}

bool LoadJpegScaled(const QString& fileName, const QSize& minimumSize, QImage& image,
                    QSize* fullSize) {
    const QByteArray data = readPictureFile(fileName);
    JpegFileInfo info;
    if (!LooksLikeJpeg(data) || !DecodeJpeg(data, image, &info, minimumSize))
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

void WriteJpegFile(const QImage& image, TIOParams& params, const QString& fileName) {
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    const auto cannotCreate = [&](const QString& why) {
        return Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath, why));
    };

    const QByteArray bytes =
        EncodeJpeg(image.hasAlphaChannel() ? BlendOntoWhite(image) : image, params);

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
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw cannotCreate(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        throw cannotCreate(why);
    }
    if (!file.commit())
        throw cannotCreate(file.errorString());
    params.FileName = fileName;
    params.FileType = FileType::Jpeg;
}

} // namespace kv
