// Whole refresh runs of the sweeper on one large project, at several sizes, each run in a
// child process of its own so that its peak memory is its own:
//   the sweep: the project change's run, nothing armed, every page written;
//   the armed run: every action armed and "Test" cleared (purge, download, upload, delete,
//   product rename).
// The data is written where TMPDIR says; on a disk every copy the actions make waits for its
// sync, so the figures of the sweeper's own work are taken on a memory file system.
// Beside them, in the same child, the libraries doing the reading a run cannot avoid: the data
// layer reading every Product row and one listing of each folder the run looks at.
// Usage: bench_sweeper_run [rows ...] [--repeats N] [--large-repeats N] [--shared-per-row F]
//                          [--sweep-only-from ROWS]
//        bench_sweeper_run --make FOLDER ROWS    (the data only)
//        bench_sweeper_run --child FOLDER [sweep] (one run on FOLDER/data, which it changes)
#include "BenchSupport.h"
#include "Dataset.h"
#include "Main.h"
#include "MessageBoxes.h"
#include "RunData.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace {

using kvbench::StatusKiB;

// Starts a new peak from the present size, so each phase's peak is its own.
void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// Processor time of this process (user and system), in ms: beside the wall time, since other
// work on the machine stretches the one and not the other.
double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

void RedirectSettings(const QString& folder) {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::SystemScope, folder + QStringLiteral("/system"));
        QSettings::setPath(format, QSettings::UserScope, folder + QStringLiteral("/user"));
    }
}

void SetProductSetting(const QString& name, const QString& value) {
    QSettings settings(QSettings::NativeFormat, QSettings::SystemScope,
                       QStringLiteral("Quorvane Software Corp."), QStringLiteral("Ardwell"));
    settings.setValue(QStringLiteral("2.0/System/") + name, value);
    settings.sync();
}

// What the libraries under the sweeper cost for the reading no run can skip: the data layer
// reading every Product row's picture name once, and one listing of each folder. (pxlib's own
// record reader walks the block chain from the start for every record, so it is no floor.)
long Baseline(const QString& data, const QString& project) {
    long rows = 0;
    {
        kv::TQuery query;
        query.DatabaseName = QDir::toNativeSeparators(project);
        query.SQL.Add(QStringLiteral("SELECT * FROM Product"));
        query.Open();
        const int n = query.RecordCount();
        for (int i = 0; i < n; ++i) {
            rows += !query.FieldByName(QStringLiteral("SectionName")).AsString().isNull();
            query.Next();
        }
        query.Close();
    }
    long files = 0;
    for (const QString& folder :
         {project + QStringLiteral("/Graphics"), project + QStringLiteral("/Graphics/Logos"),
          project + QStringLiteral("/Graphics/Materials"), project + QStringLiteral("/PlanRoom"),
          data + QStringLiteral("/Shared"), data + QStringLiteral("/Shared/Logos"),
          data + QStringLiteral("/Shared/Materials")}) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            files += it.fileInfo().size() >= 0;
        }
    }
    return rows + files;
}

// A window that notes the process's size and peak after each phase of a run, for a breakdown
// of where the memory goes (printed when KV_BENCH_PHASES is set).
class PhaseMemoryWindow : public TMainFrm {
public:
    using TMainFrm::TMainFrm;
    QStringList notes;
    void ScanOrphans() override {
        Note("before the run", [] {});
        Note("SCAN1", [this] { TMainFrm::ScanOrphans(); });
    }
    void ScanMissing() override {
        Note("SCAN2", [this] { TMainFrm::ScanMissing(); });
    }
    void ScanDuplicates() override {
        Note("SCAN3", [this] { TMainFrm::ScanDuplicates(); });
    }
    void CountProjectFiles() override {
        Note("totals", [this] { TMainFrm::CountProjectFiles(); });
    }
    void ScanSummary() override {
        Note("summary", [this] { TMainFrm::ScanSummary(); });
    }
    void ListCatalog() override {
        Note("Catalog", [this] { TMainFrm::ListCatalog(); });
    }
    void ListLogos() override {
        Note("Logo", [this] { TMainFrm::ListLogos(); });
    }
    void ListMaterials() override {
        Note("Material", [this] { TMainFrm::ListMaterials(); });
    }
    void ListPlanRoom() override {
        Note("PlanRoom", [this] { TMainFrm::ListPlanRoom(); });
    }

private:
    template <typename F> void Note(const char* phase, F body) {
        const double cpu = CpuMs();
        body();
        notes << QStringLiteral("%1: cpu %2 ms, size %3 MiB, peak %4 MiB, Summary %5 lines, "
                                "Catalog %6 lines")
                     .arg(QLatin1String(phase))
                     .arg(CpuMs() - cpu, 0, 'f', 0)
                     .arg(StatusKiB("VmRSS") / 1024)
                     .arg(StatusKiB("VmHWM") / 1024)
                     .arg(MemoSum->document()->blockCount())
                     .arg(MemoCat->document()->blockCount());
    }
};

// One run of both phases (the sweep alone unless armed) on a fresh copy of the data; prints one
// line of figures.
int Child(const QString& work, bool withArmedRun) {
    const QString data = work + QStringLiteral("/data");
    const QString project = data + QStringLiteral("/Projects/BENCH");
    RedirectSettings(work + QStringLiteral("/settings"));
    SetProductSetting(QStringLiteral("DataPath"), QDir::toNativeSeparators(data));
    SetProductSetting(QStringLiteral("InstallPath"),
                      QDir::toNativeSeparators(work + QStringLiteral("/install")));
    QDir().mkpath(work + QStringLiteral("/install"));
    kv::RecordingMessageBoxes boxes;
    kv::setMessageBoxes(&boxes);

    ResetPeak();
    const long rssStart = StatusKiB("VmRSS");
    QElapsedTimer t;
    t.start();
    double cpu = CpuMs();
    const long baseItems = Baseline(data, project);
    const double baseMs = Ms(t);
    const double baseCpu = CpuMs() - cpu;
    const long basePeak = StatusKiB("VmHWM");

    ResetPeak();
    t.restart();
    cpu = CpuMs();
    PhaseMemoryWindow window({work + QStringLiteral("/exe"), {}});
    // As in the program, the window is shown and then activated; the first activation is the
    // project change: the sweep of every page, nothing armed.
    window.show();
    QCoreApplication::processEvents();
    window.FormActivate();
    QCoreApplication::processEvents();
    const double sweepMs = Ms(t);
    const double sweepCpu = CpuMs() - cpu;
    const long sweepPeak = StatusKiB("VmHWM");
    const int orphans = window.OrphanCount;
    double armedMs = -1, armedCpu = -1;
    long armedPeak = -1;
    if (withArmedRun) {
        ResetPeak();
        for (QCheckBox* box : {window.cbRemoveOrphans, window.cbDownloadFromShared,
                               window.cbUploadToShared, window.cbDeleteDups, window.cbRenameProd}) {
            box->setEnabled(true);
            box->setChecked(true);
        }
        window.cbTest->setEnabled(true);
        window.cbTest->setChecked(false);
        t.restart();
        cpu = CpuMs();
        window.btnGoClick();
        QCoreApplication::processEvents();
        armedMs = Ms(t);
        armedCpu = CpuMs() - cpu;
        armedPeak = StatusKiB("VmHWM");
    }

    const int renamed = window.MemoCat->toPlainText().count(QStringLiteral("**RENAMED**"));
    if (qEnvironmentVariableIsSet("KV_BENCH_KEEP_PAGES")) {
        const QList<QPair<QString, ReportPage*>> pages = {
            {QStringLiteral("Summary"), window.MemoSum},
            {QStringLiteral("Catalog"), window.MemoCat}};
        for (const auto& page : pages) {
            QFile file(work + QStringLiteral("/page-") + page.first + QStringLiteral(".txt"));
            if (file.open(QIODevice::WriteOnly))
                file.write(page.second->toPlainText().toUtf8());
        }
    }
    std::printf("RESULT %.1f %ld %.1f %ld %.1f %ld %ld %ld %d %d %d %.1f %.1f %.1f\n", baseMs,
                basePeak, sweepMs, sweepPeak, armedMs, armedPeak, rssStart, baseItems, orphans,
                renamed, int(boxes.messages.size() + boxes.errors.size()), baseCpu, sweepCpu,
                armedCpu);
    if (qEnvironmentVariableIsSet("KV_BENCH_PHASES"))
        for (const QString& note : window.notes)
            std::fprintf(stderr, "phase %s\n", qPrintable(note));
    for (const QString& m : boxes.messages + boxes.errors)
        std::fprintf(stderr, "message box: %s\n", qPrintable(m));
    std::fflush(stdout);
    kv::setMessageBoxes(nullptr);
    return 0;
}

struct Figures {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double median() const {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        return n == 0 ? 0 : n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    double lo() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    double hi() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

void Print(const char* what, const Figures& f, const char* unit, double perRowDivisor,
           const char* perRowUnit) {
    std::printf("  %-26s median %10.1f %s  range %10.1f .. %10.1f   per row %8.3f %s\n", what,
                f.median(), unit, f.lo(), f.hi(), f.median() / perRowDivisor, perRowUnit);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        return Child(QString::fromLocal8Bit(argv[2]),
                     argc == 3 || std::strcmp(argv[3], "sweep") != 0);
    }
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        // Only the data, for a look at it or a run by hand (--child).
        QCoreApplication app(argc, argv);
        kv::bench::RunDataOptions options;
        options.products = std::atoi(argv[3]);
        options.sharedFiles = options.products;
        kv::bench::MakeRunDataFolder(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/data"),
                                     options);
        return 0;
    }
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    int repeats = 5;
    int largeRepeats = 3;
    double sharedPerRow = 1.0;
    int sweepOnlyFrom = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeats") == 0 && i + 1 < argc)
            repeats = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--large-repeats") == 0 && i + 1 < argc)
            largeRepeats = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--sweep-only-from") == 0 && i + 1 < argc)
            sweepOnlyFrom = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--shared-per-row") == 0 && i + 1 < argc)
            sharedPerRow = std::atof(argv[++i]);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};

    std::printf("Whole sweeper runs; each repeat in its own process on a fresh copy of the data.\n"
                "Peaks are the process's resident high-water mark during the phase (Qt and the "
                "window included).\n");
    for (int rows : sizes) {
        QTemporaryDir temp;
        kv::bench::RunDataOptions options;
        options.products = rows;
        options.sharedFiles = int(rows * sharedPerRow);
        const int n = rows >= 1000000 ? largeRepeats : repeats;
        std::printf("\n%d Product rows, %d files in Shared\n", rows, options.sharedFiles);
        std::fflush(stdout);
        const bool armedToo = rows < sweepOnlyFrom;
        Figures base, basePeak, sweep, sweepPeak, armed, armedPeak, start, baseCpu, sweepCpu,
            armedCpu;
        QString last;
        for (int r = 0; r < n; ++r) {
            // Each run gets data of its own, written afresh: the armed run changes it, and a
            // copy would cost as much as writing it.
            const QString work = temp.filePath(QStringLiteral("run%1").arg(r));
            QElapsedTimer t;
            t.start();
            const kv::bench::RunDataSummary made =
                kv::bench::MakeRunDataFolder(work + QStringLiteral("/data"), options);
            if (r == 0)
                std::printf(" %d files in Graphics (data written in %.0f s)\n", made.graphicsFiles,
                            Ms(t) / 1000);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), work,
                         armedToo ? QStringLiteral("armed") : QStringLiteral("sweep")});
            child.waitForFinished(-1);
            const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
            const int at = out.indexOf(QStringLiteral("RESULT "));
            if (child.exitCode() != 0 || at < 0) {
                std::fprintf(stderr, "run %d failed (exit %d): %s\n", r, child.exitCode(),
                             qPrintable(out));
                return 1;
            }
            const QStringList f = out.mid(at + 7).trimmed().split(QLatin1Char(' '));
            base.add(f[0].toDouble());
            basePeak.add(f[1].toDouble() / 1024);
            sweep.add(f[2].toDouble());
            sweepPeak.add(f[3].toDouble() / 1024);
            armed.add(f[4].toDouble());
            armedPeak.add(f[5].toDouble() / 1024);
            baseCpu.add(f.value(11).toDouble());
            sweepCpu.add(f.value(12).toDouble());
            armedCpu.add(f.value(13).toDouble());
            start.add(f[6].toDouble() / 1024);
            last = QStringLiteral("orphans %1, renamed %2, message boxes %3")
                       .arg(f[8], f[9], f[10].section(QLatin1Char('\n'), 0, 0));
            QDir(work).removeRecursively();
        }
        std::printf(" %d repeats (%s in the last sweep/run)\n", n, qPrintable(last));
        Print("libraries' reading, time", base, "ms", rows / 1000.0, "us");
        Print("libraries' reading, peak", basePeak, "MiB", rows / 1024.0, "KiB");
        Print("libraries' reading, cpu", baseCpu, "ms", rows / 1000.0, "us");
        Print("sweep (all pages), time", sweep, "ms", rows / 1000.0, "us");
        Print("sweep (all pages), cpu", sweepCpu, "ms", rows / 1000.0, "us");
        Print("sweep (all pages), peak", sweepPeak, "MiB", rows / 1024.0, "KiB");
        if (armedToo) {
            Print("armed run, time", armed, "ms", rows / 1000.0, "us");
            Print("armed run, cpu", armedCpu, "ms", rows / 1000.0, "us");
            Print("armed run, peak", armedPeak, "MiB", rows / 1024.0, "KiB");
        } else {
            std::printf("  armed run: not run at this size (--sweep-only-from %d)\n",
                        sweepOnlyFrom);
        }
        std::printf("  process size at start %.1f MiB; sweep / libraries' reading: %.1fx, armed "
                    "run / libraries' reading: %.1fx\n",
                    start.median(), sweep.median() / std::max(base.median(), 0.001),
                    armed.median() / std::max(base.median(), 0.001));
        std::fflush(stdout);
    }
    return 0;
}
