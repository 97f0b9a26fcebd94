#pragma once
// What every test program shares: where the real sample files lie.

#include <QDir>
#include <QString>
#include <QtGlobal>

namespace kvtest {

// The folder of real files written by other software, or empty text when it is not there.
inline QString testDataDir() {
    QString dir = qEnvironmentVariable("KV_TESTDATA");
    if (dir.isEmpty())
        dir = QStringLiteral(KV_SOURCE_DIR) + QStringLiteral("/../shared/testdata");
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

} // namespace kvtest
