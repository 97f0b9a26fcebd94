#pragma once
// JPEG 2000 decoding (JP2 files and bare J2K codestreams) on OpenJPEG.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>

namespace kv {

// True when data begins like a JP2 file or a J2K codestream.
bool LooksLikeJpeg2000(const QByteArray& data);

// Decodes data into image (Format_Grayscale8, Format_RGB32, or Format_ARGB32 when the file
// carries an alpha component). A valid box decodes the smallest resolution level the file
// holds that is still at least as large as the picture shrunk to fit box, so a thumbnail never
// costs the whole picture. fullSize, when given, receives the size stored in the file as soon as
// its header is read. Returns false for anything not decodable, too large, or whose data cannot
// be there: what the decoder would set up is weighed against the budget and the file's bytes
// before the decoder reads the file. cancelled, when given, is asked between the parts of the
// decode and makes it return false soon after it says true.
bool DecodeJpeg2000(const QByteArray& data, QImage& image, const QSize& box = QSize(),
                    QSize* fullSize = nullptr, const std::function<bool()>& cancelled = {});

// The picture's size from the header alone; invalid when the header cannot be read.
QSize Jpeg2000Size(const QByteArray& data);

} // namespace kv
