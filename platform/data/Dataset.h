#pragma once
// Dataset classes shaped like the ones the sweeper's window code drives: a query with SQL text,
// named integer parameters, a filter and an exact row count; a table with a key look-up, edit
// and post of one field; and a session holding the network control directory.
//
// Statement dialect. Callers write the estimating product's local SQL as it stands:
//   - text constants in double quotes ("D", ".", ""); single-quoted constants are taken too;
//   - + joins texts when one of its two operands is a text constant or a text field;
//   - a table is named with or without ".db" (Product, Product.db, "Product.db"), and found in
//     DatabaseName without regard to letter case; tables take aliases (Product.db AS P);
//   - not( ... ) treats an unknown (blank) comparison as false, so not(ReservedLibrary=1) keeps
//     the rows whose ReservedLibrary is blank;
//   - ORDER BY compares text without regard to case, letters with accents (Windows-1252's
//     included) sorting with their base letter; texts equal that way fall back to an exact
//     comparison, so the order is always the same;
//   - named parameters :Name take integers;
//   - everything else is SQLite's own syntax, which the statement is run on.
// Only tokens of the statement text (program text) are rewritten; values never enter SQL: the
// parameters are bound, and filters are evaluated on the open result, never built into SQL.
//
// Blank fields: a blank text field is NULL in a statement (so <> "" leaves it out and joining it
// with + gives a blank result) and reads as empty text; a blank number reads as 0 through
// AsInteger.

#include <QFlags>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace kv {

class TDataSetBase;

// A column of an open dataset, read at the dataset's current row.
class TField {
public:
    // Reads as a call (Field.AsString()); the table's fields also take an assignment
    // (Field.AsString = text), which needs Edit first and is stored by Post.
    struct StringValue {
        TField* field;
        QString operator()() const;
        operator QString() const { return (*this)(); }
        StringValue& operator=(const QString& text);
    };
    struct IntegerValue {
        TField* field;
        int operator()() const;
        operator int() const { return (*this)(); }
    };

    TField(TDataSetBase* owner, int column, const QString& name);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    const QString& FieldName() const { return m_name; }
    bool IsNull() const;
    QVariant Value() const;

    StringValue AsString{this};
    IntegerValue AsInteger{this};

private:
    friend class TDataSetBase;
    TDataSetBase* m_owner;
    int m_column;
    QString m_name;
};

// The SQL text as lines; the lines are read as one statement.
class TStrings {
public:
    void Clear() { m_lines.clear(); }
    void Add(const QString& line) { m_lines.append(line); }
    int Count() const { return int(m_lines.size()); }
    const QString& operator[](int i) const { return m_lines.at(i); }
    // The lines joined with a line break.
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }
    void SetText(const QString& text) { m_lines = text.split(QLatin1Char('\n')); }
    const QStringList& Lines() const { return m_lines; }

private:
    QStringList m_lines;
};

// A named parameter of a query; statements of the product take integers only.
class TParam {
public:
    struct IntegerValue {
        TParam* param;
        int operator()() const { return param->m_value; }
        operator int() const { return param->m_value; }
        IntegerValue& operator=(int value) {
            param->m_value = value;
            param->m_assigned = true;
            return *this;
        }
    };
    explicit TParam(const QString& name) : m_name(name) {}
    TParam(const TParam&) = delete;
    TParam& operator=(const TParam&) = delete;

    const QString& Name() const { return m_name; }
    bool IsAssigned() const { return m_assigned; }
    IntegerValue AsInteger{this};

private:
    QString m_name;
    int m_value = 0;
    bool m_assigned = false;
};

class TParams {
public:
    // Takes the name with or without its leading colon, without regard to letter case; a name
    // not seen before is added.
    TParam& ParamByName(const QString& name);
    // The parameter of that name, or null.
    const TParam* Find(const QString& name) const;
    void Clear() { m_params.clear(); }
    int Count() const { return int(m_params.size()); }
    const TParam& operator[](int i) const { return *m_params.at(size_t(i)); }

private:
    std::vector<std::unique_ptr<TParam>> m_params;
};

enum TFilterOption { foCaseInsensitive = 1, foNoPartialCompare = 2 };
Q_DECLARE_FLAGS(TFilterOptions, TFilterOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFilterOptions)

namespace detail {
struct ResultSet;
struct FilterState;
} // namespace detail

// What TQuery and TTable share: an open result, a current row and fields by name.
class TDataSetBase {
public:
    TDataSetBase();
    virtual ~TDataSetBase();
    TDataSetBase(const TDataSetBase&) = delete;
    TDataSetBase& operator=(const TDataSetBase&) = delete;

    // The folder the tables are found in.
    QString DatabaseName;

    bool Active() const;
    virtual void Open() = 0;
    virtual void Close();

    // Exact number of rows, counting only rows that pass the filter while Filtered is on.
    int RecordCount();
    void First();
    void Next();
    bool Eof();
    // Field names are matched without regard to letter case; an unknown name raises kv::Error
    // naming the field and the dataset.
    TField& FieldByName(const QString& name);
    int FieldCount() const;
    // One line for each table behind the open result whose header counts other records than
    // its sound data blocks hold ("Table "Product.db": the header counts 400 records, its data
    // blocks hold 398."). The rows are what the blocks hold; a caller that would act on a row's
    // absence (purge a picture no row names) should show the line and leave such actions out.
    // Empty when closed or when every header agrees.
    QStringList HeaderWarnings() const;

protected:
    friend class TField;
    virtual QString Describe() const = 0;
    virtual QVariant CurrentValue(int column);
    virtual void AssignText(int column, const QString& text);
    void SetResult(std::shared_ptr<const detail::ResultSet> result);
    const detail::ResultSet* Result() const { return m_result.get(); }
    // The row of the result the dataset stands on, or -1 past the end.
    int CurrentRow();
    // Brings the filter up to date with Filter, Filtered and FilterOptions.
    virtual void SyncFilter() {}
    // Fills m_visible for the rows under the filter, when only their count was known.
    virtual void BuildVisibleRows() {}
    void RequireActive(const char* what) const;

    std::shared_ptr<const detail::ResultSet> m_result;
    std::vector<std::unique_ptr<TField>> m_fields;
    // Rows visible under the current filter, when m_filterOn.
    bool m_filterOn = false;
    const std::vector<int>* m_visible = nullptr;
    int m_visibleCount = 0;
    int m_position = 0;
};

class TQuery : public TDataSetBase {
public:
    TQuery();
    ~TQuery() override;

    TStrings SQL;
    TParams Params;
    TParam& ParamByName(const QString& name) { return Params.ParamByName(name); }

    // Filter forms: Field='text' and (A='text')OR(B='text'), single quotes doubled inside the
    // text. Any other form raises kv::Error when the filter is applied. Values are compared
    // whole: a trailing * is a character of the name, not a wildcard (foNoPartialCompare is
    // accepted and changes nothing). foCaseInsensitive folds case, accented letters included.
    // Changing Filter, Filtered or FilterOptions takes effect at the next row access and puts the
    // query back on its first row.
    QString Filter;
    bool Filtered = false;
    TFilterOptions FilterOptions = foCaseInsensitive;

    void Open() override;
    void Close() override;

protected:
    QString Describe() const override;
    void SyncFilter() override;
    void BuildVisibleRows() override;

private:
    std::unique_ptr<detail::FilterState> m_filter;
};

class TTable : public TDataSetBase {
public:
    TTable();
    ~TTable() override;

    QString TableName; // "Product.db", or without the extension
    QString IndexName; // the index whose first field FindKey searches
    // The first field of each index the product's tables carry; tests may add more.
    static QString IndexFirstField(const QString& tableName, const QString& indexName);

    void Open() override;
    void Close() override;

    // Moves to the first row whose index field equals the key's first value; false (and the
    // position unchanged) when no row does.
    bool FindKey(const QVariantList& key);
    // The current row's number, from 1 in the file's order (0 on an empty table), and a move
    // to a row by that number, for a caller that must reach one row of several sharing a key.
    int RecNo();
    void SetRecNo(int recNo);
    // Starts changing the current row; field assignments are kept until Post.
    void Edit();
    // Locks the record of the row being edited in the table file, with the system's byte-range
    // lock that the product's other users take around their own writes, and checks that the
    // assigned fields can be stored: whatever a caller does between this and Post is then done
    // for a row that can be written. The lock is held until Post or Cancel. False, with nothing
    // locked, when the record no longer holds the bytes this table read it with: another user
    // has changed the row since, and it is not to be written. Raises kv::Error when the file is
    // read-only or cannot be opened for writing, another program holds the record's lock, or an
    // assigned text cannot be stored.
    bool LockRecord();
    // Writes the changed fields of the current row into the table file, only their bytes, under
    // the record's lock (taken here when LockRecord has not), and releases the lock. Raises
    // kv::Error, writing nothing, when the record no longer holds the bytes this table read it
    // with.
    void Post();
    // Drops the assignments and releases the record's lock.
    void Cancel();
    bool Editing() const { return m_editing; }

protected:
    QString Describe() const override;
    QVariant CurrentValue(int column) override;
    void AssignText(int column, const QString& text) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_editing = false;
};

// The database session: no engine stands behind it, it keeps the network control directory and
// whether it is open. Opening any dataset opens it.
class TSession {
public:
    QString NetFileDir() const { return m_netFileDir; }
    // Raises kv::Error when the folder does not exist (or when the test hook says so).
    void SetNetFileDir(const QString& dir);
    bool Active() const { return m_active; }
    void Open() { m_active = true; }
    void Close() { m_active = false; }
    // Releases temporary connections no dataset uses; nothing to release here.
    void DropConnections() {}

    // Tests: a check run before NetFileDir changes; it raises kv::Error to make the change fail.
    std::function<void(const QString& dir)> NetFileDirCheck;

private:
    QString m_netFileDir;
    bool m_active = false;
};

extern TSession Session;

} // namespace kv
