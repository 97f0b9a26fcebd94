// SCAN3 of the refresh run: project pictures whose name is also in the paired folder of
// "Shared", and their deletion from the project.
#include "Main.h"

#include "NativeFiles.h"
#include "Paths.h"
#include "PurgeBatch.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

namespace {

struct DuplicateSection {
    QString heading;
    QStringList folder;      // below the project folder
    QString sharedSubFolder; // below SharedPath; empty: SharedPath itself
};

const QList<DuplicateSection>& DuplicateSections() {
    static const QList<DuplicateSection> sections = {
        {QStringLiteral("a) Catalog @ \\Graphics"), {QStringLiteral("Graphics")}, QString()},
        {QStringLiteral("b) Logos @ \\Graphics\\Logos"),
         {QStringLiteral("Graphics"), QStringLiteral("Logos")},
         QStringLiteral("Logos")},
        {QStringLiteral("c) Materials @ \\Graphics\\Materials"),
         {QStringLiteral("Graphics"), QStringLiteral("Materials")},
         QStringLiteral("Materials")},
    };
    return sections;
}

} // namespace

void TMainFrm::ScanDuplicates() {
    const ListingScope scope(*this);
    SetStatus(0, QStringLiteral("SCAN3"));
    // An error goes on to the run; the block still draws what was written before it.
    MemoSum->Block([this] {
        MemoSum->FramedTitle(QStringLiteral("** SCAN 3  ** Files duplicated with \\Shared"));
        for (const DuplicateSection& section : DuplicateSections()) {
            const QString folder = FindFolder(ProjectPath, section.folder);
            const QString shared = FindFolder(SharedPath, section.sharedSubFolder);
            MemoSum->Line(section.heading);
            if (QFileInfo(folder).isDir()) {
                SetStatus(1, QStringLiteral("Sweeping ") + folder);
                FindDuplicatesInFolder(folder, shared);
            } else {
                MemoSum->Line(QStringLiteral("\tFolder Missing"));
            }
            MemoSum->Line(QString());
        }
        MemoSum->Line(QStringLiteral("d) PlanRoom @ \\PlanRoom"));
        MemoSum->Line(QStringLiteral("\tNA"));
        MemoSum->Line(QString());
    });
}

void TMainFrm::FindDuplicatesInFolder(const QString& folder, const QString& sharedFolder) {
    qint32 files = 0;
    qint32 dups = 0;
    qint32 deleted = 0;
    // Name order, so a long list reads as the user's file manager shows it.
    const FileNameIndex::NameList names = Listings().Index(folder).SortedNames();
    ProgressBar1->setValue(0);
    // One listing of the Shared folder answers every name, whatever its letter case. Only
    // regular files are in it: a link whose target is gone, or a pipe, is no copy in Shared.
    const FileNameIndex shared = Listings().Index(sharedFolder);
    NoteUnreadable(Listings().Index(folder));
    NoteUnreadable(shared);
    // A project folder that is Shared's own folder under another path or mount, or another
    // project's, holds no copies of the project's own: each of its files is Shared's or the
    // other project's file, so deleting it would empty that folder. Its duplicates are listed,
    // and only where the purge of orphans may act are they deleted.
    const QString refusal = ActionRefusal(folder);
    const bool deletable = refusal.isEmpty();
    bool refused = false;
    // Each duplicate's lines are written once the deletion is done, in the sweep's order, with
    // what became of its file.
    struct Duplicate {
        QString name;
        bool shown;
        QString kept; // why it was not handed to the deletion
        int item;     // in the deletion; -1: not deleted
    };
    QList<Duplicate> found;
    TPurgeBatch deletion(Listings(), DeletedGraphicsPath);
    for (const QString& name : names) {
        ++files;
        if (!shared.Contains(name))
            continue;
        ++dups;
        Duplicate duplicate{name, cbShowDups->isChecked(), QString(), -1};
        if (!cbDeleteDups->isChecked()) {
            found.append(duplicate);
            continue;
        }
        if (!deletable) {
            refused = true;
            found.append(duplicate);
            continue;
        }
        // The project's file goes only when Shared keeps a file of its own under the name: not
        // when Shared's namesake is the very same file (a link to it, or a second hard link),
        // nor when Shared spells the name several ways and none exactly. A namesake that holds
        // other bytes is no copy: the project's picture then goes to the backup folder first,
        // as an orphan's does, and stays when that backup cannot be made.
        const QString sharedName = shared.FileName(name);
        const QString path = JoinPath(folder, name);
        const QString sharedPath = JoinPath(sharedFolder, sharedName);
        if (sharedName.isEmpty())
            duplicate.kept =
                QStringLiteral("\t\t>NOT DELETED, several names in Shared differ in case only");
        else if (SameFile(path, sharedPath))
            duplicate.kept =
                QStringLiteral("\t\t>NOT DELETED, it is the same file as: ") +
                ShownFileName(sharedPath);
        else
            duplicate.item = deletion.Add(path, !SameContents(path, sharedPath), sharedPath);
        found.append(duplicate);
    }
    // The copies the deletions rely on, in the backup folder and in Shared, reach the disk
    // before the first project file goes.
    deletion.Run();
    for (const Duplicate& duplicate : found) {
        if (duplicate.shown)
            MemoSum->ColourLine(QStringLiteral("\t\tDuplicate: ") + ShownFileName(duplicate.name),
                                ReportColour::Blue);
        const QString line =
            duplicate.item >= 0 ? PurgeLine(deletion.Item(duplicate.item)) : duplicate.kept;
        if (!line.isEmpty())
            MemoSum->Line(line);
        if (duplicate.item >= 0) {
            const TPurgeBatch::TOutcome outcome = deletion.Item(duplicate.item).Outcome;
            if (outcome == TPurgeBatch::TOutcome::Purged ||
                outcome == TPurgeBatch::TOutcome::Deleted)
                ++deleted;
        }
    }

    MemoSum->Line(QStringLiteral("\t%1 files  found in ").arg(files) + folder);
    if (dups > 0)
        MemoSum->Line(QStringLiteral("\tContains %1 duplicates from ").arg(dups) + sharedFolder);
    else
        MemoSum->Line(QStringLiteral("\tNo duplicates."));
    // Said only when a deletion was carried out: a folder whose files all stayed was not
    // cleaned.
    if (cbDeleteDups->isChecked() && deleted > 0)
        MemoSum->Line(QStringLiteral("\t>>DELETED Duplicates."));
    // The deletion was armed but left this folder alone; the page says why.
    if (refused)
        MemoSum->Line(QStringLiteral("\t>>NOT DELETED, ") + refusal);
    DuplicateCount += dups;
}
