#include "HashString.h"

#include "kvCrc32.h"

qint32 StringHash(const QByteArray& S) { return StringCrc32(S); }
