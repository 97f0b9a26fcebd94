#pragma once
// What a camera's EXIF segment says about the picture beside it: how it is to be turned for
// showing, the pixel size the camera recorded, and the small JPEG thumbnail it stored.

#include "TIOParams.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

namespace kv {

struct ExifData {
    // 1 to 8 as the TIFF Orientation tag counts them; 1 (stored upright) when absent or invalid.
    int orientation = 1;
    // PixelXDimension and PixelYDimension of the EXIF sub-directory, in stored orientation;
    // invalid when the segment does not give them.
    QSize recordedSize;
    // The JPEG thumbnail of the second directory, as stored; empty when there is none.
    QByteArray thumbnail;

    // Reads an APP1 payload beginning "Exif\0\0". Anything damaged or out of range is ignored
    // field by field; false only when the payload is no EXIF segment at all.
    static bool parse(const QByteArray& app1, ExifData& out);
    // The first EXIF segment among a JPEG file's kept markers; default values when none.
    static ExifData fromMarkers(const QList<JpegMarker>& markers);

    // The segment with its Orientation tag saying "upright", for pixels that were turned
    // upright on reading. Everything else stays byte for byte; a segment without the tag (or
    // not readable as EXIF) is returned unchanged.
    static QByteArray withUprightOrientation(const QByteArray& app1);

    // The segment as it is to be written beside a picture of `size` held as shown (turned,
    // cropped or padded since it was read): every Orientation entry says upright, the recorded
    // pixel size is `size`, and the stored thumbnail is `thumbnail` (a JPEG made from that
    // picture), or is left out when none is given or it would not fit the segment. Everything
    // else stays byte for byte; a segment not readable as EXIF is returned unchanged.
    static QByteArray forWrittenPicture(const QByteArray& app1, const QSize& size,
                                        const QByteArray& thumbnail);
};

// True for an APP1 payload that holds an XMP packet.
bool IsXmpSegment(const QByteArray& app1);

// The XMP packet as it is to be written beside a picture of `size` held as shown: its
// tiff:Orientation says upright and the pixel sizes it records are `size`. Every other byte is
// kept; a packet recording neither is returned unchanged.
QByteArray XmpForWrittenPicture(const QByteArray& app1, const QSize& size);

// The picture turned and mirrored the way an orientation value asks for showing it. Pass the
// picture with std::move where the stored one is no longer needed: mirroring then reuses it.
QImage ApplyOrientation(QImage stored, int orientation);

// The size a stored size shows at: width and height exchanged for orientations 5 to 8.
QSize OrientedSize(const QSize& stored, int orientation);

// True when the orientation exchanges width and height.
inline bool OrientationTransposes(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

} // namespace kv
