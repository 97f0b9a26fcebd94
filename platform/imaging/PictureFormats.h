#pragma once
// Which files the programs read as pictures, by extension.

#include <QString>
#include <QStringList>

namespace kv {

// Extensions (lower case, without the dot) of every picture format the programs read.
const QStringList& ReadablePictureExtensions();

// True when the file name's extension names a readable picture format (letter case ignored).
// Video files are never pictures, whatever else could decode them.
bool IsReadablePictureFile(const QString& fileName);

// The video extensions that are refused even where a reader could show a frame of them.
bool IsVideoFile(const QString& fileName);

} // namespace kv
