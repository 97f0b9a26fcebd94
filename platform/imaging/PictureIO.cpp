#include "PictureIO.h"

#include "KvError.h"

#include <QPainter>

namespace kv {

bool LoadPicture(const QString& fileName, QImage& image, TIOParams& params) {
    Q_UNUSED(fileName);
    Q_UNUSED(image);
    Q_UNUSED(params);
    return false;
}

void WriteJpegFile(const QImage& image, TIOParams& params, const QString& fileName) {
    Q_UNUSED(image);
    params.FileName = fileName;
    params.FileType = FileType::Jpeg;
}

QImage BlendOntoWhite(const QImage& image) {
    QImage out(image.size(), QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(0, 0, image);
    return out;
}

} // namespace kv
