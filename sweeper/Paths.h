#pragma once
// Folder paths of the sweeper: native separators, never a trailing one.

#include <QString>
#include <QStringList>

// Folder joined with each part in turn by the native separator; an empty part adds nothing, so
// an optional sub-folder can be passed as it is.
QString JoinPath(const QString& folder, const QStringList& parts);
inline QString JoinPath(const QString& folder, const QString& part) {
    return JoinPath(folder, QStringList{part});
}

// A path as the user's system writes it, without a trailing separator (a root keeps its own).
QString NativeFolder(const QString& path);

// Whether a name taken from a table or the command line names one entry directly inside a
// folder: not empty, no separator, no drive prefix, neither "." nor "..".
bool IsBareName(const QString& name);

// The folder's sub-folder of that name (a fixed name such as "Graphics"), in the folder's own
// spelling: the exact spelling when it is there, else the only sub-folder whose name differs
// in letter case alone, as the data comes from a system that ignores case. With none, or with
// several such and not the exact one, the path with the name as given, which names no folder.
// Each part is looked for below the one found before it.
QString FindFolder(const QString& folder, const QStringList& parts);
inline QString FindFolder(const QString& folder, const QString& part) {
    return FindFolder(folder, QStringList{part});
}

// Makes the sub-folder (one level) unless an entry of that name in any letter case is there
// already, so no second folder is ever made beside one spelled otherwise. Returns whether a
// folder of the name (in some spelling) is there afterwards.
bool MakeSubFolder(const QString& folder, const QString& name);

// Makes the folder with its missing parents, each level found in any letter case first.
// Returns the folder as it then stands (in the spellings found), or the path as given when a
// level could not be made.
QString MakeFolderPath(const QString& path);

// Whether the path, once every link is resolved, lies in the folder or is the folder itself;
// false when either does not exist.
bool ResolvesInside(const QString& path, const QString& folder);

// Whether the two paths name one and the same file: one device and file number once links are
// followed (two hard links, or a link and its target), or one resolved path.
bool SameFile(const QString& a, const QString& b);

// Whether the two files hold the same bytes; false when either cannot be read or is no plain
// file. Neither open waits, so a pipe put where a picture was cannot hold the run up.
bool SameContents(const QString& a, const QString& b);

// The file-name part of a path: what follows its last separator, every byte of the name kept.
QString FileNamePart(const QString& path);
