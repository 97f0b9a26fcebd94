#pragma once
// Files dropped on the folder thumbnail view, copied or moved into the shown folder. A
// dropped file's name is all that is taken from it: a name that is not a plain file name,
// or one already in the folder (letter case ignored), is refused, never overwritten.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kv {

struct DropTransfer {
    QString source;
    QString target;
};

struct DropPlan {
    QVector<DropTransfer> transfers;
    QStringList refused; // file names not taken, for the message
};

// True for a name that can only name an entry of the folder itself: no separator of any
// platform, no drive prefix, not "." or "..", no control characters.
bool IsPlainFileName(const QString& name);

// Which dropped files go where. existingNames: the folder's names, case-folded. Files that
// already lie in the folder are left alone without complaint; folders are not taken.
DropPlan PlanFolderDrop(const QStringList& sourceFiles, const QString& folder,
                        const QSet<QString>& existingNames);

// Carries the plan out (move: rename, or copy and then remove the source). A target that
// has appeared meanwhile is not overwritten. Returns the names that could not be done.
QStringList CarryOutDrop(const DropPlan& plan, bool move);

} // namespace kv
