// Lists the Catalog of a Product table of many rows and prints the times: once as the dry run
// (every product due a new name, nothing copied), then with the rename armed (every picture
// copied and every row relinked), then once more (every product named already).
#include "DemoData.h"
#include "Main.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void WriteCatalog(const QString& project, int products, int libraries, int categories,
                  int pictures) {
    QList<QVariantList> libs, cats, rows;
    for (int l = 1; l <= libraries; ++l) {
        libs.append({l, 5, QStringLiteral("Library %1").arg(l)});
        for (int c = 0; c < categories; ++c)
            cats.append({l * 1000 + c, l, QStringLiteral("Category %1").arg(c)});
    }
    for (int p = 1; p <= products; ++p) {
        const int l = 1 + p % libraries, c = (p / libraries) % categories;
        rows.append({p, l * 1000 + c, QStringLiteral("Product %1").arg(p),
                     QStringLiteral("p%1.jpg").arg(p % pictures)});
    }
    kv::demo::WriteParadoxTable(project + "/Prod_lib.db",
                                {{"Link_Lib", 'I'}, {"Lib_Level", 'S'}, {"Name", 'A', 40}}, libs);
    kv::demo::WriteParadoxTable(project + "/Prod_cat.db",
                                {{"Link_Cat", 'I'}, {"Link_lib", 'I'}, {"Name", 'A', 40}}, cats);
    kv::demo::WriteParadoxTable(
        project + "/Product.db",
        {{"Link_prod", 'I'}, {"Link_cat", 'I'}, {"Desct", 'A', 60}, {"SectionName", 'A', 60}},
        rows);
    QDir().mkpath(project + "/Graphics");
    for (int i = 0; i < pictures; ++i) {
        QFile f(project + QStringLiteral("/Graphics/p%1.jpg").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4096, 'x'));
    }
}

qint64 TimeListing(TMainFrm& window) {
    QElapsedTimer timer;
    timer.start();
    window.ListCatalog();
    return timer.elapsed();
}

void Run(int products, int libraries, int categories, int pictures, bool armed) {
    QTemporaryDir dir;
    const QString project = QDir::toNativeSeparators(dir.filePath("Projects/P1"));
    QDir().mkpath(project);
    WriteCatalog(project, products, libraries, categories, pictures);
    TMainFrm window({dir.path(), {}});
    window.ProjectPath = project;
    window.SharedPath = QDir::toNativeSeparators(dir.filePath("Shared"));
    window.cbRenameProd->setChecked(true);
    window.cbTest->setChecked(true);
    std::printf("%7d products, %4d categories, %5d picture files\n", products,
                libraries * categories, pictures);
    std::printf("  dry run:       %6lld ms\n", TimeListing(window));
    if (!armed)
        return;
    window.cbTest->setChecked(false);
    std::printf("  armed rename:  %6lld ms\n", TimeListing(window));
    std::printf("  next listing:  %6lld ms\n", TimeListing(window));
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kv::RecordingMessageBoxes boxes;
    kv::setMessageBoxes(&boxes);
    if (argc > 1) { // one table of that many products, each with a picture of its own
        const int products = QString::fromLocal8Bit(argv[1]).toInt();
        Run(products, 20, 10, products, true);
    } else {
        Run(100000, 20, 10, 500, false);
        Run(10000, 20, 10, 10000, true);
        Run(100000, 20, 10, 100000, true);
    }
    if (!boxes.messages.isEmpty())
        std::printf("messages: %s\n", qPrintable(boxes.messages.join(QStringLiteral("; "))));
    return 0;
}
