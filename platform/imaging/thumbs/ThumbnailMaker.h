#pragma once
// Thumbnails of picture files, made on any thread. A JPEG is decoded by the preview's own
// decoder at reduced scale in the DCT domain (libjpeg-turbo), and a JPEG 2000 file at a reduced
// resolution level (OpenJPEG), so no whole picture is ever held; other formats go through Qt's
// readers, scaled while reading where the reader can. A file the preview refuses (cut off, or
// claiming data it lacks) gets no thumbnail either.

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace kv {

struct Thumbnail {
    QImage image;      // fits the box asked for; null when the file could not be read
    QSize pictureSize; // the picture's own width and height; invalid when unknown
};

// Largest pixel count a picture may claim before it is refused unread.
constexpr qint64 kMaxThumbnailSourcePixels = 1024LL * 1024 * 1024;

// Makes the thumbnail of path fitting box. cancelled, when given, is asked all along the work
// (a JPEG's decoder asks it before every row it reads) and true ends the work at once, the
// result then empty. It is called on the thread making the thumbnail and must not throw.
Thumbnail MakeThumbnail(const QString& path, const QSize& box,
                        const std::function<bool()>& cancelled = {});

// The picture's width and height from its header only; invalid when unknown.
QSize ReadPictureSize(const QString& path);

// The size an image of size src takes when shrunk to fit box keeping its shape (never grown).
QSize FitInto(const QSize& src, const QSize& box);

} // namespace kv
