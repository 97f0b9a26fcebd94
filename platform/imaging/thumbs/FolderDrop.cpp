#include "FolderDrop.h"

#include "FolderListing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv {

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() < 0x20)
            return false;
    }
    return true;
}

DropPlan PlanFolderDrop(const QStringList& sourceFiles, const QString& folder,
                        const QSet<QString>& existingNames) {
    DropPlan plan;
    QSet<QString> taken = existingNames;
    for (const QString& source : sourceFiles) {
        const QFileInfo info(source);
        const QString name = info.fileName();
        if (SamePath(QDir::toNativeSeparators(info.absolutePath()), folder))
            continue;
        if (!IsPlainFileName(name) || !info.isFile()) {
            plan.refused << (name.isEmpty() ? source : name);
            continue;
        }
        const QString folded = name.toCaseFolded();
        if (taken.contains(folded)) {
            plan.refused << name;
            continue;
        }
        taken.insert(folded);
        plan.transfers.push_back(DropTransfer{QDir::toNativeSeparators(info.absoluteFilePath()),
                                              JoinPath(folder, name)});
    }
    return plan;
}

QStringList CarryOutDrop(const DropPlan& plan, bool move) {
    QStringList failed;
    for (const DropTransfer& t : plan.transfers) {
        // QFile refuses an existing target in both calls; checked here as well so a file of
        // another letter case that appeared meanwhile is not taken for free either.
        bool done = false;
        if (!QFileInfo::exists(t.target))
            done = move ? QFile::rename(t.source, t.target) : QFile::copy(t.source, t.target);
        if (!done)
            failed << QFileInfo(t.target).fileName();
    }
    return failed;
}

} // namespace kv
