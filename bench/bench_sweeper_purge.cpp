// Purges many orphans of one project folder into the backup folder on a real disk, once with
// every backup flushed to the disk before its original goes and once without the flushes, and
// prints the medians and ranges of both and their ratio. Both sides run the same code in the
// same process, timed the same way, from the same state: the orphans written afresh and the
// disk's dirty pages written out before each run.
//
//   bench_sweeper_purge [FOLDER [ORPHANS [BYTES [RUNS]]]]
//
// FOLDER must lie on the disk to measure (not tmpfs); it defaults to the working folder.
#include "BenchSupport.h"
#include "DemoData.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "kvUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

void WriteOrphans(const QString& folder, int count, int bytes) {
    QRandomGenerator random(7);
    QByteArray data(bytes, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        for (char& c : data)
            c = char(random.bounded(256));
        QFile file(QStringLiteral("%1/orphan%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != bytes) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int orphans = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    const int bytes = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 64 * 1024;
    const int runs = argc > 4 ? qMax(5, QString::fromLocal8Bit(argv[4]).toInt()) : 5;

    QTemporaryDir temp(base + QStringLiteral("/bench-purge-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::SystemScope, temp.filePath(QStringLiteral("sys")));
        QSettings::setPath(format, QSettings::UserScope, temp.filePath(QStringLiteral("usr")));
    }
    kv::RecordingMessageBoxes boxes;
    kv::setMessageBoxes(&boxes);

    const QString project = QDir::toNativeSeparators(temp.filePath(QStringLiteral("Project")));
    const QString graphics = project + QDir::separator() + QStringLiteral("Graphics");
    const QString backup = QDir::toNativeSeparators(temp.filePath(QStringLiteral("Backup")));
    QDir().mkpath(graphics);
    kv::demo::WriteParadoxTable(project + QStringLiteral("/Product.db"),
                                {{"Link_prod", 'I'}, {"Desct", 'A', 40}, {"SectionName", 'A', 60}},
                                {{1, QStringLiteral("Sink Base 36"), QStringLiteral("used.jpg")}});

    std::vector<double> flushed, unflushed;
    for (int run = 0; run < 2 * runs; ++run) {
        // Alternating, so that a busy spell of the machine falls on both sides alike.
        const bool flush = run % 2 == 0;
        QDir(backup).removeRecursively();
        QDir().mkpath(backup);
        WriteOrphans(graphics, orphans, bytes);
        ::sync();

        TMainFrm window({temp.path(), {}});
        window.ProjectPath = project;
        window.SharedPath = QDir::toNativeSeparators(temp.filePath(QStringLiteral("Shared")));
        window.DeletedGraphicsPath = backup;
        window.qrySweep.DatabaseName = project;
        window.MemoSum->SetUp({20, 40, 200, 360});
        window.cbShowOrphans->setChecked(true);
        window.cbRemoveOrphans->setChecked(true);
        SetDiskFlushes(flush);
        QElapsedTimer timer;
        timer.start();
        window.ScanOrphans();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        SetDiskFlushes(true);
        const int moved = int(QDir(backup).entryList(QDir::Files).size());
        if (moved != orphans || !QDir(graphics).isEmpty()) {
            std::fprintf(stderr, "run %d purged %d of %d orphans\n", run + 1, moved, orphans);
            return 1;
        }
        (flush ? flushed : unflushed).push_back(ms);
    }

    const kvbench::Stats with = kvbench::stats(flushed);
    const kvbench::Stats without = kvbench::stats(unflushed);
    std::printf("SCAN1 purging %d orphans of %d bytes in %s, %d runs each:\n", orphans, bytes,
                qPrintable(base), runs);
    std::printf("  backups flushed before the originals go: median %.0f ms (%.0f-%.0f)\n",
                with.median, with.low, with.high);
    std::printf("  without flushing:                        median %.0f ms (%.0f-%.0f)\n",
                without.median, without.low, without.high);
    std::printf("  flushed / not flushed: %.2f\n", with.median / without.median);
    kv::setMessageBoxes(nullptr);
    return 0;
}
