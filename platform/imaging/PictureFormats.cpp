#include "PictureFormats.h"

#include <QFileInfo>

namespace kv {

// Only formats a reader of ours or of Qt's decodes: a name listed here is taken as a picture,
// so a format without a reader would blank the preview for a file that can never be shown.
const QStringList& ReadablePictureExtensions() {
    static const QStringList exts = {
        QStringLiteral("jpg"),   QStringLiteral("jpeg"), QStringLiteral("jpe"),
        QStringLiteral("jif"),   QStringLiteral("jfif"), QStringLiteral("png"),
        QStringLiteral("bmp"),   QStringLiteral("dib"),  QStringLiteral("gif"),
        QStringLiteral("tif"),   QStringLiteral("tiff"), QStringLiteral("jp2"),
        QStringLiteral("j2k"),   QStringLiteral("jpc"),  QStringLiteral("j2c"),
        QStringLiteral("ico"),   QStringLiteral("cur"),  QStringLiteral("tga"),
        QStringLiteral("targa"), QStringLiteral("ppm"),  QStringLiteral("pgm"),
        QStringLiteral("pbm"),   QStringLiteral("pnm"),  QStringLiteral("webp"),
        QStringLiteral("wbmp"),  QStringLiteral("xpm"),  QStringLiteral("xbm"),
    };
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
