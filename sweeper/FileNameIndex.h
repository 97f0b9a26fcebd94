#pragma once
// The files directly inside one folder, listed once and looked up without regard to letter
// case, as the estimating product's tables name them on a system that ignores case.

#include <QHash>
#include <QString>

class FileNameIndex {
public:
    FileNameIndex() = default;
    // Lists the folder's files (hidden, system and read-only ones too; not its sub-folders).
    // A folder that does not exist gives an empty index.
    explicit FileNameIndex(const QString& folder);

    const QString& Folder() const { return FFolder; }
    // Whether a file of that name lies in the folder. A name that could reach outside the
    // folder (a separator, a drive prefix, "." or "..") names no file; a sub-folder that
    // bears the name is no file either.
    bool Contains(const QString& name) const;
    // The file's name as the folder spells it, for a name that Contains finds; empty
    // otherwise. A file is copied by this name, since the folder may spell it in other
    // letter case than the table does.
    QString FileName(const QString& name) const;
    // Records a file the caller has just made in the folder.
    void Insert(const QString& name);
    int Count() const { return int(FNames.size()); }

private:
    QString FFolder;
    QHash<QString, QString> FNames; // case-folded name -> name on disk
};
