#include "ShellFileOps.h"

#include "KvError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kv::shell {

namespace {

QString Join(const QString& folder, const QString& name) {
    return QDir::cleanPath(QDir::fromNativeSeparators(folder) + QLatin1Char('/') + name);
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

namespace {

// Whether a name leads to nothing but an entry of the folder: no separator, no drive prefix.
bool StaysInFolder(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A colon would make a drive prefix or an alternate data stream on Windows.
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c == QChar(0))
            return false;
    return true;
}

} // namespace

bool IsPlainName(const QString& name) {
    if (!StaysInFolder(name))
        return false;
    // Windows drops a trailing dot or blank, so the file would end up under another name.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    // A device name, with any extension, names a device and no file in the folder: a move
    // there writes the picture into the device and removes the original.
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9]) *(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return !device.match(name).hasMatch();
}

bool IsUnderFolder(const QString& folder, const QString& root) {
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString r = QFileInfo(root).canonicalFilePath();
    if (f.isEmpty() || r.isEmpty())
        return false;
    if (f.compare(r, kPathCase) == 0)
        return true;
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    return f.startsWith(prefix, kPathCase);
}

QString EntryIgnoringCase(const QString& folder, const QString& name) {
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return QString();
}

void RenameEntry(const QString& folder, const QString& oldName, const QString& newName) {
    // A file another system named so may still be given a good name.
    if (!StaysInFolder(oldName))
        throw Error(QStringLiteral("Cannot rename \"%1\".").arg(oldName));
    if (!IsPlainName(newName))
        throw Error(QStringLiteral("\"%1\" is not a valid file name.").arg(newName));
    if (newName == oldName)
        return;
    const QString taken = EntryIgnoringCase(folder, newName);
    if (!taken.isEmpty() && taken != oldName)
        throw Error(
            QStringLiteral("Cannot rename \"%1\": \"%2\" already exists.").arg(oldName, taken));
    const QString from = Join(folder, oldName);
    const QString to = Join(folder, newName);
    if (!QFileInfo::exists(from))
        throw Error(QStringLiteral("Cannot find \"%1\".").arg(Native(from)));
    if (newName.compare(oldName, Qt::CaseInsensitive) == 0 && taken == oldName) {
        // A change of case only: on a case-blind file system the target "exists" already,
        // so go by a free temporary name.
        QString step;
        for (int i = 0; step.isEmpty() || QFileInfo::exists(step); ++i)
            step = Join(folder, QStringLiteral("%1.rename%2").arg(oldName).arg(i));
        if (!QFile::rename(from, step))
            throw Error(QStringLiteral("Cannot rename \"%1\".").arg(Native(from)));
        if (!QFile::rename(step, to)) {
            if (QFile::rename(step, from))
                throw Error(QStringLiteral("Cannot rename \"%1\".").arg(Native(from)));
            throw Error(QStringLiteral("Cannot rename \"%1\"; the file now lies at \"%2\".")
                            .arg(Native(from), Native(step)));
        }
        return;
    }
    // QFile::rename never replaces an existing target.
    QFile file(from);
    if (!file.rename(to))
        throw Error(QStringLiteral("Cannot rename \"%1\" to \"%2\". %3")
                        .arg(Native(from), newName, file.errorString()));
}

TransferResult TransferInto(const QString& folder, const QStringList& sourcePaths, bool move) {
    TransferResult result;
    const QString target = QFileInfo(folder).canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isDir()) {
        for (const QString& source : sourcePaths)
            result.refused << QStringLiteral("%1: the folder \"%2\" does not exist.")
                                  .arg(QFileInfo(source).fileName(), Native(folder));
        return result;
    }
    // The folder is listed once, by case-folded name; each file that arrives joins the index,
    // so two dropped names differing in case alone do not both come in.
    QHash<QString, QString> present;
    for (const QString& entry : QDir(target).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot))
        present.insert(entry.toCaseFolded(), entry);
    for (const QString& source : sourcePaths) {
        const QFileInfo info(source);
        const QString name = info.fileName();
        if (!IsPlainName(name)) {
            result.refused << QStringLiteral("%1: not a valid file name.").arg(source);
            continue;
        }
        if (!info.isFile()) {
            result.refused << QStringLiteral("%1: only files can be copied here.").arg(name);
            continue;
        }
        if (info.absoluteDir().canonicalPath().compare(target, kPathCase) == 0) {
            result.refused << QStringLiteral("%1: the file is in this folder already.").arg(name);
            continue;
        }
        const QString taken = present.value(name.toCaseFolded());
        if (!taken.isEmpty()) {
            result.refused << QStringLiteral("%1: \"%2\" already exists in \"%3\".")
                                  .arg(name, taken, Native(target));
            continue;
        }
        const QString to = Join(target, name);
        QFile file(info.absoluteFilePath());
        bool ok = false;
        if (move) {
            // A rename never replaces; across devices it fails and the copy below takes over.
            ok = file.rename(to);
            if (!ok) {
                QFile copy(info.absoluteFilePath());
                if (copy.copy(to)) {
                    ok = true;
                    if (!QFile::remove(info.absoluteFilePath()))
                        result.refused << QStringLiteral("%1: copied, but the original could "
                                                         "not be removed.")
                                              .arg(name);
                } else {
                    file.setFileName(info.absoluteFilePath());
                    result.refused << QStringLiteral("%1: %2").arg(name, copy.errorString());
                    continue;
                }
            }
        } else {
            ok = file.copy(to);
            if (!ok) {
                result.refused << QStringLiteral("%1: %2").arg(name, file.errorString());
                continue;
            }
        }
        if (ok) {
            present.insert(name.toCaseFolded(), name);
            result.done << Native(to);
        }
    }
    return result;
}

bool IsTrashPlace(const QString& path) {
    // Read alike on every system, so the recycle bin's answer is understood wherever it is.
    const QString p = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = p.startsWith(QLatin1Char('/')) ||
                          (p.size() > 2 && p.at(0).isLetter() && p.at(1) == QLatin1Char(':') &&
                           p.at(2) == QLatin1Char('/'));
    if (!absolute)
        return false;
    return p.contains(QStringLiteral("Trash"), Qt::CaseInsensitive) ||
           p.contains(QStringLiteral("/$Recycle.Bin/"), Qt::CaseInsensitive);
}

QStringList MoveToTrash(const QStringList& paths, QStringList* trashedTo) {
    // Qt looks for the home trash without making the user's data folder first; where that
    // folder is missing it falls back to the current folder and reports success.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        QDir().mkpath(data);
    QStringList stayed;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.moveToTrash()) {
            stayed << QStringLiteral("%1: cannot be moved to the trash. %2")
                          .arg(name, file.errorString());
            continue;
        }
        // Anything but an absolute place in a trash folder is no trash: put the file back.
        const QString trashed = file.fileName();
        if (!IsTrashPlace(trashed)) {
            // Say where the file is when it cannot be put back, so that it is never lost.
            if (QFile::rename(trashed, path))
                stayed << QStringLiteral("%1: no trash is available here.").arg(name);
            else
                stayed << QStringLiteral("%1: no trash is available here; the file now lies at %2.")
                              .arg(name, QDir::toNativeSeparators(trashed));
        } else if (trashedTo) {
            *trashedTo << trashed;
        }
    }
    return stayed;
}

} // namespace kv::shell
