#include "BackupFile.h"

#include "NativeFiles.h"
#include "Paths.h"
#include "kvUtils.h"

namespace {

// The base with as many whole characters cut from its end as the tail needs to make a name of
// at most `limit` as stored; empty when even a base of one character is too long.
QString Fitted(QString base, const QString& tail, int limit) {
    while (!base.isEmpty()) {
        const QString candidate = base + tail;
        if (StoredNameLength(candidate) <= limit)
            return candidate;
        // A character outside the basic plane is two units; it goes whole.
        const bool pair = base.size() >= 2 && base.back().isLowSurrogate() &&
                          base[base.size() - 2].isHighSurrogate();
        base.chop(pair ? 2 : 1);
    }
    return QString();
}

} // namespace

QString FreeBackupName(const FileNameIndex& taken, const QString& name, int& n, int limit) {
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (;; ++n) {
        const QString number = n <= 1 ? QString() : QStringLiteral(" (%1)").arg(n);
        // A name too long for the folder loses the end of its base, never its extension; only
        // an "extension" that leaves no room for any base is cut as part of the name.
        QString candidate = Fitted(base, number + extension, limit);
        if (candidate.isEmpty())
            candidate = Fitted(name, number, limit);
        // A longer number fits no better.
        if (candidate.isEmpty() || !taken.Contains(candidate))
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
    const QString name = FileNamePart(path);
    const int limit = FileNameLimit(backupNames.Folder());
    int n = 1;
    // Each refused name is recorded, so the search always moves on; the bound only stops a
    // folder that refuses every name for a reason of its own.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const QString candidate = FreeBackupName(backupNames, name, n, limit);
        if (candidate.isEmpty())
            break;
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
