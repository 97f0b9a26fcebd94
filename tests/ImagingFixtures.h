#pragma once
// Pictures and JPEG files made in code for the picture I/O tests, and a look inside JPEG files
// with libjpeg itself, independent of the code under test.

#include "TIOParams.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>

struct jpeg_compress_struct;

namespace kvtest {

// A smooth colour picture: JPEG keeps it close, so round trips can be compared with a tolerance.
QImage gradientPicture(int width, int height);

// What libjpeg reads from a JPEG file's headers.
struct JpegHeader {
    bool ok = false;
    int colorSpace = 0; // J_COLOR_SPACE
    int components = 0;
    bool progressive = false;
    QList<QPair<int, int>> sampling;   // (h, v) per component
    QList<QList<quint16>> quantTables; // tables 0..3 that are present, in natural order
    QList<kv::JpegMarker> markers;     // APPn and COM, in file order
};
JpegHeader inspectJpeg(const QByteArray& data);

// The two quantisation tables libjpeg makes for the given quality with baseline limits.
QList<QList<quint16>> libjpegTables(int quality);

// A JPEG made by libjpeg directly: the given colour model, coding and extra markers.
// For CMYK the Adobe marker can be left out, making a file of plain (uninverted) ink values.
QByteArray makeJpeg(const QImage& rgb, int colorSpace, bool progressive,
                    const QList<kv::JpegMarker>& markers, bool adobeMarker = true);

// A grey progressive JPEG whose every coefficient is sent in its own scans, refined one bit at
// a time from bit pointTransform down: 64 * (pointTransform + 1) scans in all.
QByteArray makeManyScanJpeg(int pointTransform);

// A JPEG written by libjpeg into memory. The picture's size and input are set and the defaults
// applied; then `setUp` chooses the coding, compression starts and `writeRows` hands over any
// markers and every scanline. The fixtures are valid: any libjpeg error ends the test.
QByteArray compressJpeg(int width, int height, int inputComponents, int inColorSpace,
                        const std::function<void(jpeg_compress_struct&)>& setUp,
                        const std::function<void(jpeg_compress_struct&)>& writeRows);

// JPEG 2000 made by OpenJPEG losslessly in one tile with the given number of resolution levels:
// a JP2 file or a bare codestream.
QByteArray makeJpeg2000(const QImage& picture, bool jp2, int resolutions = 3);

// The same with the layout an encoder may choose: tiles, code-blocks and precincts (0: the
// encoder's default).
struct Jpeg2000Coding {
    int resolutions = 3;
    int tileSide = 0;
    int codeBlockSide = 0;
    int precinctSide = 0;
};
QByteArray makeJpeg2000(const QImage& picture, bool jp2, const Jpeg2000Coding& coding);

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& data);

// Largest difference of any colour channel between two pictures of equal size (alpha ignored);
// -1 when the sizes differ.
int maxChannelDifference(const QImage& a, const QImage& b);
// Mean absolute difference over all colour channels.
double meanChannelDifference(const QImage& a, const QImage& b);

} // namespace kvtest
