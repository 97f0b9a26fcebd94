// The file totals of the project's three picture folders and the summary block that shows them
// beside the scans' counters.
#include "Main.h"

#include "NativeFiles.h"
#include "Paths.h"
#include "kvUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QProgressBar>
#include <limits>

namespace {

// The totals are 32-bit counters; a sum beyond their range stays at the largest value instead
// of wrapping round to a negative size.
qint32 SaturatedSum(qint32 total, qint64 more) {
    const qint64 sum = qint64(total) + more;
    if (sum > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    return qint32(sum);
}

} // namespace

void AddFolderStats(const FileNameIndex& files, qint32& fileCount, qint32& fileSize) {
    // Hidden, system and read-only files count; sub-folders are neither counted nor entered,
    // and only regular files are files (a link whose target is gone holds no picture).
    qint64 count = 0;
    qint64 size = 0;
    for (const QString& name : files.SortedNames()) {
        ++count;
        size += qMax<qint64>(0, FileStatus(JoinPath(files.Folder(), name)).Size);
    }
    fileCount = SaturatedSum(fileCount, count);
    fileSize = SaturatedSum(fileSize, size);
}

void AddFolderStats(const QString& folder, qint32& fileCount, qint32& fileSize) {
    if (folder.isEmpty())
        return;
    AddFolderStats(FileNameIndex(folder), fileCount, fileSize);
}

void TMainFrm::CountProjectFiles() {
    const ListingScope scope(*this);
    TotalFileSize = 0;
    TotalFileCount = 0;
    const QString graphics = FindFolder(ProjectPath, QStringLiteral("Graphics"));
    for (const QString& folder : {graphics, FindFolder(graphics, QStringLiteral("Logos")),
                                  FindFolder(graphics, QStringLiteral("Materials"))})
        if (!folder.isEmpty())
            AddFolderStats(Listings().Index(folder), TotalFileCount, TotalFileSize);
}

void TMainFrm::ScanSummary() {
    SetStatus(0, QStringLiteral("SCANSUM"));
    SetStatus(1, QString());
    ProgressBar1->setValue(0);
    MemoSum->Block([this] {
        MemoSum->FramedTitle(QStringLiteral("** SCAN Summary"));
        const auto number = [](qint32 n) { return QString::number(n); };
        MemoSum->Line(QStringLiteral("File count\t") + number(TotalFileCount));
        MemoSum->Line(QStringLiteral("File size\t") + SizeText(qint64(TotalFileSize)));
        MemoSum->Line(QStringLiteral("Link count\t") + number(LinkCount) +
                      QStringLiteral("\t: Links may reference identical files."));
        MemoSum->Line(QString());
        MemoSum->Line(QStringLiteral("Orphans\t") + number(OrphanCount) +
                      QStringLiteral("\t: Files not used and may be deleted."));
        MemoSum->Line(QStringLiteral("Missing\t") + number(MissingCount));
        MemoSum->Line(QStringLiteral("Shared\t") + number(SharedCount) +
                      QStringLiteral("\t: Files not with project but located in folder "
                                     "\\Shared. Minimizes project size."));
        MemoSum->Line(QStringLiteral("Duplicates\t") + number(DuplicateCount) +
                      QStringLiteral("\t: Files located in both project and folder \\Shared."));
        MemoSum->Line(QString());
    });
}
