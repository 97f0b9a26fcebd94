// Another user of the estimating product, as a program of its own: writes text into one field
// of the row whose key field holds a key, under the record's lock, and ends.
//
//   table_row_writer TABLE KEY_FIELD KEY FIELD TEXT
//
// Exit status 0 when the row was written; 1 with the reason on stderr otherwise.
#include "KvError.h"
#include "ParadoxFile.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: table_row_writer TABLE KEY_FIELD KEY FIELD TEXT\n");
        return 1;
    }
    try {
        const auto table = kv::paradox::readTable(args[1]);
        const int keyField = table->fieldIndex(args[2]);
        const int field = table->fieldIndex(args[4]);
        const QVariant key = qlonglong(args[3].toLongLong());
        for (size_t row = 0; row < table->rows.size(); ++row)
            if (keyField >= 0 && table->rows[row][size_t(keyField)] == key) {
                kv::paradox::writeAlphaField(*table, table->recordOffsets[row], field, args[5],
                                             keyField, key);
                return 0;
            }
        std::fprintf(stderr, "no row with that key\n");
    } catch (const kv::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    return 1;
}
