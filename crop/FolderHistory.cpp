#include "FolderHistory.h"

int RecordFolder(QStringList& Entries, const QString& Folder) {
    for (int i = 0; i < Entries.size(); ++i)
        if (Entries[i].compare(Folder, Qt::CaseInsensitive) == 0)
            return i;
    Entries.insert(0, Folder);
    return 0;
}
