#pragma once
// Whether a picture file read through Qt holds all of its pixel data. Qt's readers of some
// formats fill the rows a cut-off file lacks with black and report success, or take the memory
// of a picture far larger than the file's bytes can code; these checks find such files from the
// formats' own structure, so that they are refused like any damaged file.

#include <QByteArray>

namespace kv {

// data is the whole file, format Qt's name of the reader that will decode it. True when the
// file reaches the end of its picture's data and its bytes can code the size it claims, and for
// formats whose readers refuse such files themselves.
bool PictureDataComplete(const QByteArray& data, const QByteArray& format);

} // namespace kv
