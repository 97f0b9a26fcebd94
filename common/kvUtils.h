#pragma once
// The maker's small shared routines: no state, no widgets, no exceptions.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// Number of files matching Mask (a folder path joined with a wildcard name such as "*.*").
// Folders and hidden files are not counted; a missing folder gives 0. Names in no valid encoding
// count as any other.
int FileCount(const QString& Mask);

// A byte count as "1.5 KB", "1.91 MB", "1024 bytes"…; the decimal separator is the user's.
QString SizeText(qint64 Size);

// Copies Src over Dst (an existing Dst is replaced). Returns whether the copy was made.
// The data goes to a temporary file beside Dst first, so a failed copy leaves Dst untouched;
// the copy holds a lock on that file while it exists (see RemoveAbandonedCopies).
// The copy keeps the source's modification time and permissions, a read-only source's too.
bool CopyFileTo(const QString& Src, const QString& Dst);

// What a copy that never replaces a file came to.
enum class TCopyResult {
    Copied,       // Dst now holds Src's bytes, time stamp and permissions
    TargetExists, // a file (or any entry) of that name was there; it is left as it was
    Failed        // nothing was made: Src unreadable, the folder not writable, no space…
};

// Copies Src to Dst only while no entry named Dst exists. The bytes go to a temporary file in
// Dst's folder, which is then put in place by an operation that refuses an existing name, so a
// file that another program or another sweep makes at Dst meanwhile is never overwritten.
// Error, when given, receives the reason of a failure.
TCopyResult CopyNewFileTo(const QString& Src, const QString& Dst, QString* Error = nullptr);

// Whether the name is that of the temporary file a copy writes beside its target: it is no
// picture, and a folder holds one only while a copy is made or after a copy was cut off.
bool IsCopyTemporaryName(const QString& Name);

// Removes from the folder the temporary files of copies that no one is making any more (left by
// a sweep killed part way); those of copies still going on, in this or another program, on this
// machine or another, stay. Returns how many were removed.
int RemoveAbandonedCopies(const QString& Folder);
// What tells one content of a file from another without reading it: the file it is (device and
// file number), its size, and its modification and change times to the nanosecond. A write in
// place, a replacement under the same name and a removal all change it. A link is followed.
struct TFileVersion {
    bool Exists = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = -1;
    qint64 Modified = 0; // nanoseconds since the epoch
    qint64 Changed = 0;  // the last change of data or attributes, nanoseconds since the epoch
    bool operator==(const TFileVersion& o) const {
        return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified == o.Modified && Changed == o.Changed;
    }
    bool operator!=(const TFileVersion& o) const { return !(*this == o); }
};
TFileVersion FileVersion(const QString& Path);

// Makes the files Names of Folder, and the entries of Folder that name them, durable: once it
// returns true, their data and their names survive a power cut. A caller that removes an
// original once its copy is made flushes the copy between the two; many copies into one folder
// are flushed by one call. Error, when given, receives the reason of a failure.
bool FlushFolder(const QString& Folder, const QStringList& Names, QString* Error = nullptr);

// What removing a file came to.
enum class TRemoveResult {
    Removed,
    Missing, // nothing bore the name: someone else removed it first
    Failed
};
// Removes the file Path (a link itself, not its target). Error receives the reason of a failure.
TRemoveResult RemoveFile(const QString& Path, QString* Error = nullptr);

// The steps that decide what a power cut can take, as they reach the system: a copy made, a
// copy's data flushed, a folder's entries flushed, a file removed. Tests record them through
// the hook to check their order; without a hook they pass unseen.
enum class TDiskStep { Copied, FileFlushed, FolderFlushed, Removed };
void SetDiskStepHook(std::function<void(TDiskStep Step, const QString& Path)> Hook);
// Benchmarks time the same work without the flushes; a program never turns them off.
void SetDiskFlushes(bool On);

// The file name of Path without folder and without its last extension.
QString BaseFileName(const QString& Path);

// The ASCII letters and digits of S, letters upper-cased; everything else dropped.
QString AlphaNumUpper(const QString& S);

// S without its vowels (A, E, I, O, U in either case) after the first character.
QString DropVowels(const QString& S);

// Exactly N upper-case characters built from S (padded with "0"); empty when N <= 0.
QString Abbreviate(const QString& S, int N);

// The user's desktop folder, or empty text when there is none.
QString GetDesktopFolder();

// The single-byte form of a text in the Windows ANSI code page (1252) in which the
// estimating product's names were written; characters it cannot hold become "?".
QByteArray AnsiBytes(const QString& S);
