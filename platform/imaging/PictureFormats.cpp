#include "PictureFormats.h"

#include <QFileInfo>
#include <QImageReader>

#include <utility>

namespace kv {

// Only formats a reader of ours or of Qt's decodes: a name listed here is taken as a picture,
// so a format without a reader would blank the preview for a file that can never be shown.
const QStringList& ReadablePictureExtensions() {
    static const QStringList exts = [] {
        // JPEG and JPEG 2000 go through the programs' own codecs.
        QStringList list = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"),
                            QStringLiteral("jif"), QStringLiteral("jfif"), QStringLiteral("jp2"),
                            QStringLiteral("j2k"), QStringLiteral("jpc"),  QStringLiteral("j2c")};
        // The rest go through Qt's readers, and only those installed here count: a file no reader
        // takes would be offered as a picture that never shows nor loads.
        const QList<QByteArray> installed = QImageReader::supportedImageFormats();
        const std::pair<const char*, const char*> viaQt[] = {
            {"png", "png"},   {"bmp", "bmp"},   {"dib", "bmp"}, {"gif", "gif"}, {"tif", "tiff"},
            {"tiff", "tiff"}, {"ico", "ico"}, {"cur", "cur"}, {"tga", "tga"},
            {"targa", "tga"}, {"ppm", "ppm"},   {"pgm", "pgm"}, {"pbm", "pbm"}, {"pnm", "ppm"},
            {"webp", "webp"}, {"wbmp", "wbmp"}, {"xpm", "xpm"}, {"xbm", "xbm"}};
        for (const auto& [ext, format] : viaQt)
            if (installed.contains(QByteArray(format)))
                list << QString::fromLatin1(ext);
        return list;
    }();
    return exts;
}

bool IsVideoFile(const QString& fileName) {
    static const QStringList video = {QStringLiteral("avi"), QStringLiteral("mpe"),
                                      QStringLiteral("mpg"), QStringLiteral("mpeg"),
                                      QStringLiteral("wmv")};
    return video.contains(QFileInfo(fileName).suffix().toLower());
}

bool IsReadablePictureFile(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return !ext.isEmpty() && !IsVideoFile(fileName) && ReadablePictureExtensions().contains(ext);
}

} // namespace kv
