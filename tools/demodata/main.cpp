// kv_make_demo_data: writes a demo data folder of the estimating product for the sweeper.

#include "DemoData.h"
#include "KvError.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    // QImage text and fonts need a GUI application; offscreen needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a demo data folder of the estimating product: System/ProjName.db "
                       "(with a reserved library row), projects under Projects with their eight "
                       "tables (Product, Prod_lib, Prod_cat, Material, Client, Cl_Type, PlanRoom, "
                       "Plan_Cat) and picture folders, and Shared with Logos and Materials. The "
                       "pictures include orphans, missing, shared-only and duplicate files, names "
                       "differing only in letter case, a name with a single quote and Windows-1252 "
                       "accents. A folder that already holds data is left as it is."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"),
                                 QStringLiteral("The data folder to write."));
    QCommandLineOption projects(QStringLiteral("projects"),
                                QStringLiteral("Projects offered in ProjName.db (default 3)."),
                                QStringLiteral("n"), QStringLiteral("3"));
    QCommandLineOption products(QStringLiteral("products"),
                                QStringLiteral("Product rows per project (default 40; at least the "
                                               "11 fixed cases are written)."),
                                QStringLiteral("n"), QStringLiteral("40"));
    QCommandLineOption files(QStringLiteral("files"),
                             QStringLiteral("Extra picture files per project: n pictures of "
                                            "generated products and n orphans (default 0)."),
                             QStringLiteral("n"), QStringLiteral("0"));
    QCommandLineOption size(QStringLiteral("picture-size"),
                            QStringLiteral("Edge of the square pictures in pixels (default 48)."),
                            QStringLiteral("pixels"), QStringLiteral("48"));
    QCommandLineOption noReserved(QStringLiteral("no-reserved"),
                                  QStringLiteral("Leave out the reserved library row."));
    QCommandLineOption force(QStringLiteral("force"),
                             QStringLiteral("Write the tables even when the folder holds data "
                                            "(existing picture files in Shared are kept)."));
    parser.addOptions({projects, products, files, size, noReserved, force});
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.helpText()));
        return 2;
    }
    kv::demo::Options o;
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
    o.projects = parser.value(projects).toInt(&ok1);
    o.products = parser.value(products).toInt(&ok2);
    o.pictureFiles = parser.value(files).toInt(&ok3);
    o.pictureSize = parser.value(size).toInt(&ok4);
    if (!ok1 || !ok2 || !ok3 || !ok4 || o.projects < 0 || o.products < 0 || o.pictureFiles < 0 ||
        o.pictureSize < 4) {
        std::fprintf(stderr, "kv_make_demo_data: the numbers given are not valid.\n");
        return 2;
    }
    o.reservedLibrary = !parser.isSet(noReserved);
    o.overwrite = parser.isSet(force);
    const QString folder = QDir(parser.positionalArguments().first()).absolutePath();
    try {
        kv::demo::MakeDataFolder(folder, o);
    } catch (const kv::Error& e) {
        std::fprintf(stderr, "kv_make_demo_data: %s\n", e.what());
        return 1;
    }
    std::printf("Demo data written to %s\n", qPrintable(QDir::toNativeSeparators(folder)));
    return 0;
}
