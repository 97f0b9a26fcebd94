// Writes a project with many material and drawing rows and as many picture files, then times
// the Material and the PlanRoom listings and prints the lines they wrote.
// Arguments: rows (default 100000), categories (default 200), files per folder (default 5000).
#include "DemoData.h"
#include "Main.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

using kv::demo::WriteParadoxTable;

namespace {

void Touch(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

double Seconds(const std::function<void()>& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int categories = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200;
    const int files = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 5000;

    QTemporaryDir temp;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::SystemScope, temp.filePath("system"));
        QSettings::setPath(format, QSettings::UserScope, temp.filePath("user"));
    }
    const QString project = QDir::toNativeSeparators(temp.filePath("data/Projects/BIG"));
    const QString shared = QDir::toNativeSeparators(temp.filePath("data/Shared"));
    const QString materials = project + "/Graphics/Materials";
    const QString plans = project + "/PlanRoom";
    for (const QString& dir : {materials, plans, shared + "/Materials"})
        QDir().mkpath(dir);
    for (int i = 0; i < files; ++i) {
        Touch(materials + QStringLiteral("/mat-%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        if (i % 2 == 0)
            Touch(shared + QStringLiteral("/Materials/MAT-%1.JPG").arg(i, 6, 10, QLatin1Char('0')));
        Touch(plans + QStringLiteral("/plan-%1.dwg").arg(i, 6, 10, QLatin1Char('0')));
    }

    QList<QVariantList> libs, cats, mats, planCats, drawings;
    const int libraries = qMax(1, categories / 10);
    for (int l = 0; l < libraries; ++l)
        libs.append({l + 1, 6, QStringLiteral("Library %1").arg(l)});
    for (int c = 0; c < categories; ++c) {
        cats.append({c + 1, c % libraries + 1, QStringLiteral("Category %1").arg(c)});
        planCats.append({c + 1, c % 2 ? "P" : "D", QStringLiteral("Plans %1").arg(c)});
    }
    for (int r = 0; r < rows; ++r) {
        const QString a =
            QStringLiteral("mat-%1.jpg").arg(r % (2 * files), 6, 10, QLatin1Char('0'));
        const QString b =
            QStringLiteral("Mat-%1.jpg").arg((r + 1) % (2 * files), 6, 10, QLatin1Char('0'));
        mats.append({r % categories + 1, QStringLiteral("Material %1").arg(r), a, b});
        drawings.append({r % categories + 1, QStringLiteral("Sheet %1").arg(r),
                         QStringLiteral("plan-%1").arg(r % (2 * files), 6, 10, QLatin1Char('0')),
                         "dwg"});
    }
    WriteParadoxTable(project + "/Prod_lib.db",
                      {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}}, libs);
    WriteParadoxTable(project + "/Prod_cat.db",
                      {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}}, cats);
    WriteParadoxTable(
        project + "/Material.db",
        {{"Link_cat", 'I'}, {"Desct", 'A', 60}, {"MatImage1", 'A', 40}, {"MatImage2", 'A', 40}},
        mats);
    WriteParadoxTable(project + "/Plan_Cat.db",
                      {{"Link_PlanCat", 'I'}, {"Class", 'A', 1}, {"Name", 'A', 40}}, planCats);
    WriteParadoxTable(
        project + "/PlanRoom.db",
        {{"Link_PlanCat", 'I'}, {"TabCaption", 'A', 40}, {"DrwName", 'A', 40}, {"DrwExt", 'A', 5}},
        drawings);

    kv::RecordingMessageBoxes boxes;
    kv::setMessageBoxes(&boxes);
    TMainFrm window(TStartInfo{temp.path(), {}});
    window.ProjectPath = project;
    window.SharedPath = shared;
    std::printf("%d rows, %d categories, %d files per folder\n", rows, categories, files);
    for (int pass = 0; pass < 2; ++pass) {
        const double mat = Seconds([&] { window.ListMaterials(); });
        const double plan = Seconds([&] { window.ListPlanRoom(); });
        std::printf("%s: Material %.3f s (%d lines), PlanRoom %.3f s (%d lines)\n",
                    pass ? "table cached" : "first", mat, window.MemoMat->document()->blockCount(),
                    plan, window.MemoPlan->document()->blockCount());
    }
    for (const QString& message : boxes.messages)
        std::printf("message: %s\n", qPrintable(message));
    return boxes.messages.isEmpty() ? 0 : 1;
}
