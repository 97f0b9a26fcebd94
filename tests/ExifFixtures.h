#pragma once
// EXIF segments as cameras and phones write them, built byte by byte for the tests, and a
// reader of their orientation tag that shares nothing with the code under test.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

namespace kvtest {

struct ExifFields {
    int orientation = 0; // 0: no Orientation tag
    bool bigEndian = false;
    QSize recordedSize;   // PixelXDimension and PixelYDimension; invalid: no EXIF sub-directory
    QByteArray thumbnail; // JPEG of the second directory; empty: no second directory
    // How the Orientation entries are stored, as cameras and editors have been seen to store
    // them: the type (3 SHORT, as the standard has it, or 4 LONG) of the first one, a second
    // Orientation entry in the first directory and one in the thumbnail's directory (0: none).
    int orientationType = 3;
    int secondOrientation = 0;
    int thumbnailOrientation = 0;
    // Bytes of no meaning to the reader (a maker's note, say) stored after the directories,
    // before the thumbnail.
    int padding = 0;
    QByteArray makerNote; // the camera maker's own bytes, kept in the EXIF sub-directory
};

// The APP1 payload ("Exif\0\0" and a TIFF structure): a Make tag and the Orientation tag in the
// first directory, the EXIF sub-directory and its maker note, then the thumbnail's directory and
// its bytes.
QByteArray exifSegment(const ExifFields& fields);

// The Orientation tag's value in the first directory of an APP1 payload; 0 when there is none,
// -1 when the payload is not EXIF.
int orientationTagOf(const QByteArray& app1);

// What an APP1 payload records of the picture beside it, read without the code under test.
struct ExifRecords {
    bool ok = false;
    QList<int> orientations; // every Orientation entry, first directory first
    QSize recordedSize;      // invalid when not recorded
    bool thumbnailDirectory = false;
    QByteArray thumbnail; // the bytes the second directory points at
};
ExifRecords exifRecordsOf(const QByteArray& app1);

// The four corner colours of cornerPicture, in the order top-left, top-right, bottom-left,
// bottom-right.
extern const QRgb kCornerColours[4];

// A picture of four solid quadrants in the corner colours: turning or mirroring it shows at once
// in which corner each colour ends up. Width and height should be multiples of 16 so that JPEG's
// colour subsampling does not blend the quadrants.
QImage cornerPicture(int width, int height);

// The colours sampled a little inside each corner, in the same order.
struct Corners {
    QRgb c[4];
};
Corners cornersOf(const QImage& image);

// True when each corner of image is within tolerance of the expected colour.
bool cornersMatch(const QImage& image, const Corners& expected, int tolerance = 24);

} // namespace kvtest
