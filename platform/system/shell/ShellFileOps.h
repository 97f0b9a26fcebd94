#pragma once
// The file operations the shell views offer the user: renaming in place, copying or moving
// files into a shown folder, and deleting to the trash. Names typed by the user or carried in
// by a drop are outside input: they stay plain names inside the shown folder, and nothing is
// ever overwritten or deleted for good.

#include <QString>
#include <QStringList>

namespace kv::shell {

// How the file system compares paths: letter case counts except on Windows.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kPathCase = Qt::CaseSensitive;
#endif

// Whether a name names one entry directly inside a folder: not empty, no separator, no drive
// prefix, neither "." nor "..", no device name and no trailing dot or blank.
bool IsPlainName(const QString& name);

// Whether a folder lies at or under a root folder (both existing; links resolved).
bool IsUnderFolder(const QString& folder, const QString& root);

// The entry of the folder with this name in any letter case, or an empty text. The sweep
// treats names that differ only in case as one picture, so none may be made beside another.
QString EntryIgnoringCase(const QString& folder, const QString& name);

// Renames an entry of the folder; raises kv::Error when the new name is not a plain name, or
// another entry has it already, or the rename fails. A change of letter case alone is allowed.
void RenameEntry(const QString& folder, const QString& oldName, const QString& newName);

// What a transfer into a folder left undone, each with its reason.
struct TransferResult {
    QStringList done;    // the new full paths
    QStringList refused; // "name: reason" lines
};

// Copies (or moves) files into the folder under their own names. A file whose name is taken
// in the folder is left where it is, and so is a folder, a file already in that folder or one
// that cannot be read; a move removes the source only after its copy is complete.
TransferResult TransferInto(const QString& folder, const QStringList& sourcePaths, bool move);

// Whether the system's answer to a move to the trash is a place in a trash: an absolute path
// through a trash folder (the desktop's trash, a volume's trash or the recycle bin).
bool IsTrashPlace(const QString& path);

// Moves each file to the trash; returns the "name: reason" lines of those that stayed. Where
// each trashed file now lies goes into trashedTo when given.
QStringList MoveToTrash(const QStringList& paths, QStringList* trashedTo = nullptr);

} // namespace kv::shell
