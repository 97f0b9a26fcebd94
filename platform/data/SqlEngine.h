#pragma once
// Runs the product's statements on SQLite over Paradox tables loaded into memory.

#include "ParadoxFile.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace kv::detail {

// An open result: column names and rows of values (QString, qlonglong, double, QByteArray, or
// invalid for blank).
struct ResultSet {
    QStringList columns;
    std::vector<std::vector<QVariant>> ownRows;
    // A table read whole shares its rows instead of copying them.
    std::shared_ptr<const paradox::Table> table;
    QString source; // what messages name: the table, or the statement

    const std::vector<std::vector<QVariant>>& rows() const { return table ? table->rows : ownRows; }
};

} // namespace kv::detail

namespace kv::sql {

// The statement rewritten into SQLite's dialect (see Dataset.h), given which field names are
// text. Raises kv::Error on an unterminated constant. tables receives the table names the
// statement reads, as written, without ".db".
QString translate(const QString& statement, const QStringList& textFields,
                  QStringList* tables = nullptr);

// The table names a statement reads, as written, without ".db".
QStringList referencedTables(const QString& statement);

// The file of a table in folder, found without regard to letter case, with or without ".db";
// raises kv::Error naming the table when there is none.
QString tableFile(const QString& folder, const QString& table);

// Runs the statement with its tables taken from folder; params by lower-case name without the
// colon. Raises kv::Error with a clear message on any failure.
std::shared_ptr<const detail::ResultSet> run(const QString& folder, const QString& statement,
                                             const QHash<QString, int>& params);

} // namespace kv::sql
