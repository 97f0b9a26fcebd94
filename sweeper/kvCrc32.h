#pragma once
#include <QByteArray>
#include <QtGlobal>

// The standard CRC-32 (reflected polynomial 0xEDB88320) of the bytes of S, as a signed value.
qint32 StringCrc32(const QByteArray& S);
