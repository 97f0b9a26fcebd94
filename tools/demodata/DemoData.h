#pragma once
// Writes a complete data folder of the estimating product: System/ProjName.db, projects with
// their eight tables and picture folders, and Shared with Logos and Materials. Tests build their
// fixtures with it; kv_make_demo_data writes the demo folder beside the sweeper.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kv::demo {

struct Options {
    int projects = 3;            // projects listed in ProjName.db and written under Projects
    int products = 40;           // Product rows per project
    int pictureFiles = 0;        // extra picture files per picture folder (benchmarks); 0: the set
    int pictureSize = 48;        // edge of the square pictures in pixels
    bool reservedLibrary = true; // add a reserved library row (ReservedLibrary 1)
    bool overwrite = false;      // write into a folder that already holds data
};

// What was written, so tests can name rows and files without hard-coding them.
struct Summary {
    QStringList longNames;  // projects offered (not reserved), in the order written
    QStringList shortNames; // their folders under Projects
    QString reservedLongName;
};

// Raises kv::Error when the folder holds data already (unless overwrite) or cannot be written.
Summary MakeDataFolder(const QString& path, const Options& options = {});

// Writes one Paradox table with pxlib. Field types: 'A' alpha (size = width), 'I' long
// integer, 'S' short integer, 'N' number. Values: QString for alpha, int or double for
// numbers, an invalid QVariant for a blank field. Code page 1252.
struct FieldSpec {
    QString name;
    char type;
    int size = 0;
};
void WriteParadoxTable(const QString& filePath, const QList<FieldSpec>& fields,
                       const QList<QVariantList>& rows);

} // namespace kv::demo
