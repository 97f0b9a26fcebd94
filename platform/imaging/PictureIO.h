#pragma once
// Reading pictures from files and writing them as JPEG.

#include "TIOParams.h"

#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

namespace kv {

// Loads fileName into image and params. Tries the reader the extension names first, then the
// format the content shows. Returns false (image left null, params untouched) for any file it
// cannot read; never throws for bad files. On success params.FileName = fileName,
// params.FileType set, and for JPEG the colour model, progressive flag and the APPn/COM marker
// segments in file order. The picture is held the way it is shown: turned as a JPEG's EXIF
// orientation or a TIFF's orientation tag says. The file is read as it is decoded, never held
// whole (JPEG 2000 excepted).
bool LoadPicture(const QString& fileName, QImage& image, TIOParams& params);

// Writes image as JPEG (whatever the extension). The kept metadata describes the written
// picture: EXIF and XMP say "upright" and give its size, and a stored EXIF thumbnail is made
// anew from it (or left out when it would not fit). Throws
// kv::Error("Cannot create file \"<full path>\". <system error text>") when the file cannot be
// created or written to its end; afterwards params.FileName = fileName and
// params.FileType = FileType::Jpeg.
void WriteJpegFile(const QImage& image, TIOParams& params, const QString& fileName);

// For thumbnails: decodes the JPEG file fileName at the smallest DCT scale (n/8, n = 1 to 8)
// whose size still covers minimumSize, so that a large photo is never decoded whole.
// fullSize, when given, receives the size stored in the file. Returns false (image left null)
// for anything that is not a readable JPEG within the size bound; never throws.
bool LoadJpegScaled(const QString& fileName, const QSize& minimumSize, QImage& image,
                    QSize* fullSize = nullptr);

// Sets the allocation bound of Qt's picture readers, once for the process. The bound is one
// value shared by every thread, so it is set before any thread reads pictures (the folder
// view's thumbnail pool) and never changes under a running reader; LoadPicture calls it too.
void ApplyPictureReadLimits();

// The whole of an open file's bytes, without a copy where the system can map them; valid while
// the file stays open.
QByteArray OpenFileBytes(QFile& file);

// The picture composited onto white, opaque; the input is unchanged.
QImage BlendOntoWhite(const QImage& image);

// The picture scaled smoothly to size (normally smaller). A palette picture is scaled from a
// 32-bit copy that keeps its alpha: scaled in its own format it would go back through its
// palette, losing partial transparency and the blended colours of the shrink.
QImage SmoothlyShrunk(const QImage& image, const QSize& size);

} // namespace kv
