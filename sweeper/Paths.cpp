#include "Paths.h"

#include <QDir>

QString JoinPath(const QString& folder, const QStringList& parts) {
    QString path = folder;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        path += QDir::separator();
        path += part;
    }
    return path;
}

QString NativeFolder(const QString& path) {
    QString native = QDir::toNativeSeparators(path);
    while (native.size() > 1 && native.endsWith(QDir::separator()) &&
           !native.endsWith(QStringLiteral(":") + QDir::separator()))
        native.chop(1);
    return native;
}

bool IsBareName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}
