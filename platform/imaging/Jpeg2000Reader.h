#pragma once
// JPEG 2000 decoding (JP2 files and bare J2K codestreams) on OpenJPEG.

#include <QByteArray>
#include <QImage>

namespace kv {

// True when data begins like a JP2 file or a J2K codestream.
bool LooksLikeJpeg2000(const QByteArray& data);

// Decodes data into image (Format_Grayscale8, Format_RGB32, or Format_ARGB32 when the file
// carries an alpha component). Returns false for anything not decodable or too large.
bool DecodeJpeg2000(const QByteArray& data, QImage& image);

} // namespace kv
