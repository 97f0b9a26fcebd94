#pragma once
// Files named by their own bytes. On a POSIX system a file name is a string of bytes in no fixed
// encoding: names copied from old Windows media are not UTF-8. Qt decodes such a name lossily,
// so the name it lists names no file when it is handed back. Here every byte that is not part
// of valid UTF-8 becomes one lone surrogate, U+DC80 + (byte - 0x80), which turns back into that
// very byte; every other character is UTF-8. A name listed here therefore always leads back to
// its file, and the file operations below take such names.

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <functional>

// The bytes the operating system knows the path by.
QByteArray NativeFileName(const QString& path);
// A name as the operating system gives it, with its undecodable bytes kept as lone surrogates.
QString FileNameFromNative(const char* bytes, qsizetype size);
inline QString FileNameFromNative(const QByteArray& bytes) {
    return FileNameFromNative(bytes.constData(), bytes.size());
}
// The text as a person reads it: each byte kept from an undecodable name shows as the system's
// replacement character.
QString ShownFileName(const QString& text);

// How long a name in the folder may be, and how long a name is, as the folder's file system
// stores it: in bytes on a POSIX system, in UTF-16 units on Windows.
int FileNameLimit(const QString& folder);
qsizetype StoredNameLength(const QString& name);

// Which file a path leads to, once links are followed: the device (the volume serial number on
// Windows) and the file's number on it. Two paths with equal identities name one file, be they
// a link and its target, two hard links, or one folder seen through a second mount.
struct TFileId {
    quint64 Device = 0;
    quint64 Node = 0;
    bool Known = false;
    friend bool operator==(const TFileId& a, const TFileId& b) {
        return a.Known && b.Known && a.Device == b.Device && a.Node == b.Node;
    }
    friend bool operator!=(const TFileId& a, const TFileId& b) { return !(a == b); }
    friend size_t qHash(const TFileId& id, size_t seed = 0) {
        return qHashMulti(seed, id.Device, id.Node);
    }
};

// What the path leads to, links followed. Nothing exists when the path leads nowhere.
struct TFileStatus {
    bool Exists = false;
    bool Regular = false; // a plain file: not a folder, pipe, device or socket
    bool Folder = false;
    bool Link = false; // only from NameStatus: the name is a symbolic link
    quint64 Names = 1; // how many hard links the file has
    qint64 Size = 0;
    TFileId Id;
};
TFileStatus FileStatus(const QString& path);
// The entry the path names itself, a link not followed.
TFileStatus NameStatus(const QString& path);

enum class TFolderRead {
    Listed,    // every entry was read
    Missing,   // no folder at the path
    Unreadable // the folder is there, but its entries could not be read (all or some)
};
// Calls File with the name of each entry directly inside the folder that is a regular file once
// links are followed; hidden files too, sub-folders, pipes, devices and links whose target is
// gone not.
TFolderRead ListFolderFiles(const QString& folder, const std::function<void(const QString&)>& File);
