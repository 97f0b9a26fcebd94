#pragma once
// The largest picture the programs agree to hold. A header may claim any size; checking it here
// before any pixel memory is taken keeps a crafted or damaged file from exhausting memory.

#include <QtGlobal>

namespace kv {

constexpr int MaxPictureSide = 65535;
constexpr qint64 MaxPicturePixels = qint64(1) << 28;
// What Qt's readers may allocate for one picture: the pixel bound at four bytes a pixel.
constexpr int MaxPictureMegabytes = int(MaxPicturePixels * 4 / (1024 * 1024));

inline bool PictureSizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

} // namespace kv
