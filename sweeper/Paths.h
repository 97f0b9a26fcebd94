#pragma once
// Folder paths of the sweeper: native separators, never a trailing one.

#include <QString>
#include <initializer_list>

// Folder joined with each part in turn by the native separator.
QString JoinPath(const QString& folder, std::initializer_list<QString> parts);
inline QString JoinPath(const QString& folder, const QString& part) {
    return JoinPath(folder, {part});
}

// A path as the user's system writes it, without a trailing separator (a root keeps its own).
QString NativeFolder(const QString& path);

// Whether a name taken from a table or the command line names one entry directly inside a
// folder: not empty, no separator, no drive prefix, neither "." nor "..".
bool IsBareName(const QString& name);
