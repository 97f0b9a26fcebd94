#pragma once
// Runs the product's statements on SQLite over Paradox tables loaded into memory.

#include "ParadoxFile.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace kv::detail {

// An open result: column names and rows of values (QString, qlonglong, double, QByteArray, or
// invalid for blank), read one value at a time.
class ResultSet {
public:
    virtual ~ResultSet() = default;
    QStringList columns;
    QString source; // what messages name: the table, or the statement
    // One line for each table read whose header's record count disagrees with its sound data
    // blocks (paradox::Table::staleCountMessage): the rows are what the blocks hold, but a
    // caller about to act on their absence should say so and hold back.
    QStringList warnings;

    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int column) const = 0;
    // Every row's value of one column, in row order; for building indexes over the whole
    // result.
    virtual void scanColumn(int column, const std::function<void(int, const QVariant&)>& f) const {
        const int n = rowCount();
        for (int r = 0; r < n; ++r)
            f(r, value(r, column));
    }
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
// colon. Raises kv::Error with a clear message on any failure. The result is kept compactly (a
// few bytes per value beside the text itself); the tables stay loaded in the engine, which is
// the one copy of their rows, until their files change.
std::shared_ptr<const detail::ResultSet> run(const QString& folder, const QString& statement,
                                             const QHash<QString, int>& params);

struct LoadedTable;

// A table of folder as the engine holds it, read by row number in the table's own order; the
// rows are not copied out of the engine.
class TableRows : public detail::ResultSet {
public:
    // Loads the table file (found as tableFile does) unless the engine holds it as it stands.
    static std::shared_ptr<TableRows> open(const QString& folder, const QString& table);
    ~TableRows() override;

    // The table's layout and where its records lie; it holds no rows.
    const paradox::Table& table() const;
    int rowCount() const override;
    QVariant value(int row, int column) const override;
    void scanColumn(int column, const std::function<void(int, const QVariant&)>& f) const override;
    // The first row whose field equals key, or -1.
    int findFirst(int column, const QVariant& key);
    // Whether the file still stands as it was loaded.
    bool fileUnchanged() const;
    // paradox::recordDigest of the row's record as loaded (or as this program last wrote it).
    quint64 recordDigest(int row) const;
    // After this program wrote text into the field of row in the file, leaving the record with
    // the given digest: the engine's copy takes it too, and when the file was unchanged before
    // the write (fileUnchanged), the file as it now stands counts as loaded, so the next
    // statement does not read the table again.
    void written(int row, int column, const QString& text, quint64 digest, bool fileWasUnchanged);

private:
    friend std::shared_ptr<const detail::ResultSet> run(const QString&, const QString&,
                                                        const QHash<QString, int>&);
    TableRows() = default;
    static std::shared_ptr<TableRows> over(std::shared_ptr<LoadedTable> loaded,
                                           const QString& source);
    std::shared_ptr<LoadedTable> m_loaded;
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace kv::sql
