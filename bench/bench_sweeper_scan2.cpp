// Writes a demo project with many product rows and picture files, then times the second scan
// (with the download armed, so every shared picture is copied once), the file totals and the
// summary, and prints the figures.
#include "DemoData.h"
#include "Main.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int products = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int pictures = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5000;

    QTemporaryDir temp;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::SystemScope, temp.filePath(QStringLiteral("sys")));
        QSettings::setPath(format, QSettings::UserScope, temp.filePath(QStringLiteral("usr")));
    }
    kv::RecordingMessageBoxes boxes;
    kv::setMessageBoxes(&boxes);

    const QString data = QDir::toNativeSeparators(temp.filePath(QStringLiteral("data")));
    kv::demo::Options options;
    options.projects = 1;
    options.products = products;
    options.pictureFiles = pictures;
    options.pictureSize = 8;
    options.reservedLibrary = false;
    QElapsedTimer timer;
    timer.start();
    const kv::demo::Summary demo = kv::demo::MakeDataFolder(data, options);
    const qint64 makeMs = timer.elapsed();

    TMainFrm window({temp.path(), {}});
    window.ProjectPath = data + QDir::separator() + QStringLiteral("Projects") + QDir::separator() +
                         demo.shortNames.first();
    window.SharedPath = data + QDir::separator() + QStringLiteral("Shared");
    window.qrySweep.DatabaseName = window.ProjectPath;
    window.MemoSum->SetUp({20, 40, 200, 360});
    window.cbShowShared->setChecked(true);
    window.cbDownloadFromShared->setChecked(true);

    timer.restart();
    window.ScanMissing();
    const qint64 scanMs = timer.elapsed();
    timer.restart();
    window.CountProjectFiles();
    const qint64 totalsMs = timer.elapsed();
    timer.restart();
    window.ScanSummary();
    const qint64 summaryMs = timer.elapsed();

    std::printf("demo project: %d product rows, %d extra picture files (written in %lld ms)\n",
                products, pictures, makeMs);
    std::printf("SCAN2: %lld ms for %d links (%d shared, %d missing), %d page lines\n", scanMs,
                window.LinkCount, window.SharedCount, window.MissingCount,
                window.MemoSum->document()->blockCount());
    std::printf("totals: %lld ms for %d files, %d bytes\n", totalsMs, window.TotalFileCount,
                window.TotalFileSize);
    std::printf("summary: %lld ms\n", summaryMs);
    kv::setMessageBoxes(nullptr);
    return 0;
}
