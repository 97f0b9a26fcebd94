#pragma once
#include <QByteArray>
#include <QtGlobal>

// The hash behind the systematic product picture names: the CRC-32 of the bytes of S.
qint32 StringHash(const QByteArray& S);
