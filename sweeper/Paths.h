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
