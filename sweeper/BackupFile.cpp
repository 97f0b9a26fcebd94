#include "BackupFile.h"

#include "Paths.h"
#include "kvUtils.h"

#include <QFileInfo>

QString FreeBackupName(const FileNameIndex& taken, const QString& name, int& n) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (;; ++n) {
        const QString candidate =
            n <= 1 ? name : QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension);
        if (!taken.Contains(candidate))
            return candidate;
    }
}

TBackupResult BackupFile(const QString& path, FileNameIndex& backupNames) {
    TBackupResult result;
    if (backupNames.Folder().isEmpty()) {
        // Without a backup folder a bare name would land in the working folder.
        result.Error = QStringLiteral("no backup folder");
        return result;
    }
    const QString name = QFileInfo(path).fileName();
    int n = 1;
    // Each refused name is recorded, so the search always moves on; the bound only stops a
    // folder that refuses every name for a reason of its own.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const QString candidate = FreeBackupName(backupNames, name, n);
        const QString destination = JoinPath(backupNames.Folder(), candidate);
        QString error;
        switch (CopyNewFileTo(path, destination, &error)) {
        case TCopyResult::Copied:
            backupNames.Insert(candidate);
            result.Made = true;
            result.Destination = destination;
            return result;
        case TCopyResult::TargetExists:
            backupNames.Insert(candidate);
            break;
        case TCopyResult::Failed:
            result.Error = error;
            return result;
        }
    }
    result.Error = QStringLiteral("no free name");
    return result;
}
