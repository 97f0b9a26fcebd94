#pragma once
// The folder history's rules, written over any registry-like object Reg offering
//   bool OpenKey(const QString& key, bool canCreate); void CloseKey();
//   bool ValueExists(const QString&); QString ReadString(const QString&);
//   int ReadInteger(const QString&); void WriteString(const QString&, const QString&);
//   void WriteInteger(const QString&, int); bool DeleteValue(const QString&);
// so that the window uses the real registry and the tests a small fake with the same failures.

#include "CropRules.h"

#include <QString>
#include <QStringList>
#include <functional>

// The crop tool's key below the user's part of the registry.
inline QString HistoryKey() {
    return QStringLiteral("Software\\Quorvane Software Corp.\\Kestrum");
}

// At most this many entries are stored; more are kept only for the run.
constexpr int MaxStoredHistory = 8;

// Closes the key however the step that holds it ends.
template <class Reg> class KeyCloser {
public:
    explicit KeyCloser(Reg& reg) : reg_(reg) {}
    ~KeyCloser() { reg_.CloseKey(); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    Reg& reg_;
};

// Reads the stored history into Entries (appended; a wrong-type value raises, and the
// entries read before it stay) and returns the last folder ("" when none).
template <class Reg>
QString ReadFolderHistory(Reg& reg, QStringList& Entries,
                          const std::function<bool(const QString&)>& FolderExists) {
    if (!reg.OpenKey(HistoryKey(), true))
        return QString();
    KeyCloser<Reg> closer(reg);
    const QString last = reg.ReadString(QStringLiteral("LASTPATH"));
    int count = 0;
    if (reg.ValueExists(QStringLiteral("PATHCOUNT")))
        count = reg.ReadInteger(QStringLiteral("PATHCOUNT"));
    if (count > MaxStoredHistory)
        count = MaxStoredHistory;
    for (int k = 1; k <= count; ++k) {
        const QString path =
            WithoutTrailingSeparator(reg.ReadString(QStringLiteral("PATH%1").arg(k)));
        if (!path.isEmpty() && FolderExists(path))
            Entries.append(path);
    }
    return last;
}

// Records a folder the view has come to show: an entry of the same text (letter case
// ignored) is selected where it stands, a new one goes to the top. Returns the index to select.
int RecordFolder(QStringList& Entries, const QString& Folder);

// Stores the history: LASTPATH, PATHCOUNT and PATH1.. for at most eight entries. Values of
// an earlier, longer history stay behind PATHCOUNT. Selected is -1 when nothing is selected.
template <class Reg> void WriteFolderHistory(Reg& reg, const QStringList& Entries, int Selected) {
    if (!reg.OpenKey(HistoryKey(), true))
        return;
    KeyCloser<Reg> closer(reg);
    reg.WriteString(QStringLiteral("LASTPATH"),
                    Selected >= 0 && Selected < Entries.size() ? Entries[Selected] : QString());
    const int count = qMin(int(Entries.size()), MaxStoredHistory);
    reg.WriteInteger(QStringLiteral("PATHCOUNT"), count);
    for (int k = 1; k <= count; ++k)
        reg.WriteString(QStringLiteral("PATH%1").arg(k), Entries[k - 1]);
}

// Deletes every stored history value; a key that is not there is not created.
template <class Reg> void ClearStoredHistory(Reg& reg) {
    if (!reg.OpenKey(HistoryKey(), false))
        return;
    KeyCloser<Reg> closer(reg);
    QStringList names{QStringLiteral("LASTPATH")};
    for (int k = 1; k <= MaxStoredHistory; ++k)
        names << QStringLiteral("PATH%1").arg(k);
    names << QStringLiteral("PATHCOUNT");
    for (const QString& name : names) {
        try {
            if (reg.ValueExists(name))
                reg.DeleteValue(name);
        } catch (...) {
            // a value that will not go is left; the box is already empty
        }
    }
}
