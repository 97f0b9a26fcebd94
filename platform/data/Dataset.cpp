#include "Dataset.h"

#include "FilterExpression.h"
#include "KvError.h"
#include "ParadoxFile.h"
#include "SqlEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <tuple>

namespace kv {

TSession Session;

namespace {

QString valueText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        return v.toString();
    }
}

QString foldKey(const QString& text, bool caseInsensitive) {
    return caseInsensitive ? text.toCaseFolded() : text;
}

} // namespace

namespace detail {

// Indexes of an open result for the filter: built once per open and field the first time a
// filter needs them, so each later filter change costs a search. An index is the rows sorted by
// a hash of their folded value, 12 bytes a row; the rows a hash finds are then compared whole,
// so a hash shared by two values never mixes them.
struct FilterState {
    const ResultSet* indexed = nullptr;
    std::map<std::pair<int, bool>, std::vector<std::pair<size_t, int>>> single;

    bool applied = false;
    QString appliedFilter;
    bool appliedFiltered = false;
    TFilterOptions appliedOptions;

    // The filter in force: the rows each term selects, and both merged.
    std::vector<int> first;
    std::vector<int> second;
    std::vector<int> merged;

    void reset(const ResultSet* result) {
        indexed = result;
        single.clear();
        applied = false;
        first.clear();
        second.clear();
        merged.clear();
    }

    QString folded(int row, int column, bool ci) const {
        return foldKey(valueText(indexed->value(row, column)), ci);
    }

    const std::vector<std::pair<size_t, int>>& index(int column, bool ci) {
        auto key = std::make_pair(column, ci);
        auto it = single.find(key);
        if (it != single.end())
            return it->second;
        std::vector<std::pair<size_t, int>> entries;
        entries.reserve(size_t(indexed->rowCount()));
        indexed->scanColumn(column, [&](int r, const QVariant& v) {
            entries.emplace_back(qHash(foldKey(valueText(v), ci)), r);
        });
        std::sort(entries.begin(), entries.end());
        return single.emplace(key, std::move(entries)).first->second;
    }

    // The rows whose value in column folds to value, in row order.
    std::vector<int> rowsOf(int column, const QString& value, bool ci) {
        const auto& idx = index(column, ci);
        const QString wanted = foldKey(value, ci);
        const size_t h = qHash(wanted);
        auto lo = std::lower_bound(idx.begin(), idx.end(), std::make_pair(h, INT_MIN));
        std::vector<int> out;
        for (auto it = lo; it != idx.end() && it->first == h; ++it)
            if (folded(it->second, column, ci) == wanted)
                out.push_back(it->second);
        return out;
    }
};

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Fields and parameters

QString TField::StringValue::operator()() const {
    return valueText(field->Value());
}

TField::StringValue& TField::StringValue::operator=(const QString& text) {
    field->m_owner->AssignText(field->m_column, text);
    return *this;
}

int TField::IntegerValue::operator()() const {
    const QVariant v = field->Value();
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::LongLong:
        return int(v.toLongLong());
    case QMetaType::Double:
        return int(std::llround(v.toDouble()));
    default: {
        const QString text = valueText(v).trimmed();
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const int n = text.toInt(&ok);
        if (!ok)
            throw Error(QStringLiteral("Field \"%1\": \"%2\" is not a valid integer.")
                            .arg(field->FieldName(), text));
        return n;
    }
    }
}

TField::TField(TDataSetBase* owner, int column, const QString& name)
    : m_owner(owner), m_column(column), m_name(name) {}

bool TField::IsNull() const {
    return !Value().isValid();
}

QVariant TField::Value() const {
    return m_owner->CurrentValue(m_column);
}

static QString bareParamName(const QString& name) {
    return name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
}

TParam& TParams::ParamByName(const QString& name) {
    const QString bare = bareParamName(name);
    for (auto& p : m_params)
        if (p->Name().compare(bare, Qt::CaseInsensitive) == 0)
            return *p;
    m_params.push_back(std::make_unique<TParam>(bare));
    return *m_params.back();
}

const TParam* TParams::Find(const QString& name) const {
    const QString bare = bareParamName(name);
    for (const auto& p : m_params)
        if (p->Name().compare(bare, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Common dataset behaviour

TDataSetBase::TDataSetBase() = default;
TDataSetBase::~TDataSetBase() = default;

bool TDataSetBase::Active() const {
    return bool(m_result);
}

void TDataSetBase::Close() {
    m_result.reset();
    m_fields.clear();
    m_filterOn = false;
    m_visible = nullptr;
    m_visibleCount = 0;
    m_position = 0;
}

void TDataSetBase::SetResult(std::shared_ptr<const detail::ResultSet> result) {
    Close();
    m_result = std::move(result);
    for (int c = 0; c < m_result->columns.size(); ++c)
        m_fields.push_back(std::make_unique<TField>(this, c, m_result->columns[c]));
    Session.Open();
}

void TDataSetBase::RequireActive(const char* what) const {
    if (!m_result)
        throw Error(QStringLiteral("%1: cannot perform %2 on a closed dataset.")
                        .arg(Describe(), QLatin1String(what)));
}

int TDataSetBase::RecordCount() {
    RequireActive("RecordCount");
    SyncFilter();
    return m_filterOn ? m_visibleCount : m_result->rowCount();
}

void TDataSetBase::First() {
    RequireActive("First");
    SyncFilter();
    m_position = 0;
}

void TDataSetBase::Next() {
    RequireActive("Next");
    SyncFilter();
    if (m_position < RecordCount())
        ++m_position;
}

bool TDataSetBase::Eof() {
    RequireActive("Eof");
    const int count = RecordCount(); // first: a changed filter moves back to the first row
    return m_position >= count;
}

int TDataSetBase::CurrentRow() {
    RequireActive("reading a field");
    SyncFilter();
    const int count = RecordCount();
    if (count == 0)
        return -1;
    // Past the end the dataset stays on its last row, as the product's datasets do.
    const int pos = qMin(m_position, count - 1);
    if (!m_filterOn)
        return pos;
    BuildVisibleRows();
    return m_visible ? (*m_visible)[size_t(pos)] : -1;
}

TField& TDataSetBase::FieldByName(const QString& name) {
    RequireActive("FieldByName");
    for (auto& f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return *f;
    throw Error(QStringLiteral("%1: field \"%2\" not found.").arg(Describe(), name));
}

int TDataSetBase::FieldCount() const {
    return int(m_fields.size());
}

QVariant TDataSetBase::CurrentValue(int column) {
    const int row = CurrentRow();
    if (row < 0)
        return {};
    return m_result->value(row, column);
}

QStringList TDataSetBase::HeaderWarnings() const {
    return m_result ? m_result->warnings : QStringList();
}

void TDataSetBase::AssignText(int column, const QString&) {
    throw Error(QStringLiteral("%1: field \"%2\" cannot be modified.")
                    .arg(Describe(), m_fields[size_t(column)]->FieldName()));
}

// ---------------------------------------------------------------------------------------------
// Query

TQuery::TQuery() : m_filter(std::make_unique<detail::FilterState>()) {}
TQuery::~TQuery() = default;

QString TQuery::Describe() const {
    const QString text = SQL.Text().simplified();
    return text.isEmpty() ? QStringLiteral("Query") : QStringLiteral("Query \"%1\"").arg(text);
}

void TQuery::Open() {
    if (Active())
        return;
    const QString statement = SQL.Lines().join(QLatin1Char('\n'));
    if (statement.trimmed().isEmpty())
        throw Error(QStringLiteral("Query: no SQL statement to open."));
    if (DatabaseName.isEmpty())
        throw Error(QStringLiteral("%1: no database folder set.").arg(Describe()));
    // Parameters by name; one the statement names but nobody set is refused by the engine.
    QHash<QString, int> params;
    for (int i = 0; i < Params.Count(); ++i)
        if (Params[i].IsAssigned())
            params.insert(Params[i].Name().toLower(), Params[i].AsInteger());
    auto result = sql::run(DatabaseName, statement, params);
    SetResult(result);
    m_filter->reset(m_result.get());
}

void TQuery::Close() {
    TDataSetBase::Close();
    m_filter->reset(nullptr);
}

void TQuery::SyncFilter() {
    detail::FilterState& f = *m_filter;
    if (f.applied && f.appliedFilter == Filter && f.appliedFiltered == Filtered &&
        f.appliedOptions == FilterOptions)
        return;
    const bool ci = FilterOptions.testFlag(foCaseInsensitive);
    std::vector<FilterTerm> terms;
    if (Filtered)
        terms = parseFilter(Filter);
    // The fields are found before anything changes: a filter naming a field the result lacks
    // leaves the rows of the filter before it in force.
    std::vector<int> columns;
    for (const FilterTerm& t : terms) {
        int column = -1;
        for (size_t c = 0; c < m_fields.size(); ++c)
            if (m_fields[c]->FieldName().compare(t.field, Qt::CaseInsensitive) == 0) {
                column = int(c);
                break;
            }
        if (column < 0)
            throw Error(QStringLiteral("%1: the filter names field \"%2\", which the result "
                                       "does not hold.")
                            .arg(Describe(), t.field));
        columns.push_back(column);
    }
    m_position = 0;
    m_filterOn = false;
    m_visible = nullptr;
    m_visibleCount = 0;
    f.first.clear();
    f.second.clear();
    f.merged.clear();
    if (!terms.empty()) {
        f.first = f.rowsOf(columns[0], terms[0].value, ci);
        m_filterOn = true;
        if (terms.size() == 1) {
            m_visible = &f.first;
            m_visibleCount = int(f.first.size());
        } else {
            f.second = f.rowsOf(columns[1], terms[1].value, ci);
            // Both lists are in row order; merge them without repeating a row.
            f.merged.reserve(f.first.size() + f.second.size());
            std::set_union(f.first.begin(), f.first.end(), f.second.begin(), f.second.end(),
                           std::back_inserter(f.merged));
            m_visible = &f.merged;
            m_visibleCount = int(f.merged.size());
        }
    }
    f.applied = true;
    f.appliedFilter = Filter;
    f.appliedFiltered = Filtered;
    f.appliedOptions = FilterOptions;
}

void TQuery::BuildVisibleRows() {
    // The filter's rows are listed whole when it is applied.
}

// ---------------------------------------------------------------------------------------------
// Table

struct TTable::Impl {
    // The table as the query engine holds it: the one copy of its rows.
    std::shared_ptr<sql::TableRows> rows;
    int keyField = -1;
    QHash<int, QString> pending;
    int editRow = -1;
    // The record's lock while the row is edited; it reads the layout rows holds, so it goes
    // first.
    std::unique_ptr<paradox::RecordLock> lock;
};

TTable::TTable() : m_impl(std::make_unique<Impl>()) {}
TTable::~TTable() = default;

QString TTable::Describe() const {
    return QStringLiteral("Table \"%1\"").arg(TableName);
}

QString TTable::IndexFirstField(const QString& tableName, const QString& indexName) {
    const QString table = tableName.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)
                              ? tableName.left(tableName.size() - 3)
                              : tableName;
    if (table.compare(QLatin1String("Product"), Qt::CaseInsensitive) == 0 &&
        indexName.compare(QLatin1String("Product"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Link_prod");
    return {};
}

void TTable::Open() {
    if (Active())
        return;
    if (TableName.isEmpty())
        throw Error(QStringLiteral("Table: no table name set."));
    auto rows = sql::TableRows::open(DatabaseName, TableName);
    const paradox::Table& table = rows->table();
    int keyField = -1;
    if (!IndexName.isEmpty()) {
        const QString first = IndexFirstField(TableName, IndexName);
        if (first.isEmpty())
            throw Error(
                QStringLiteral("%1: index \"%2\" is not known.").arg(Describe(), IndexName));
        keyField = table.fieldIndex(first);
        if (keyField < 0)
            throw Error(QStringLiteral("%1: field \"%2\" of index \"%3\" not found.")
                            .arg(Describe(), first, IndexName));
    } else if (!table.fields.empty()) {
        keyField = 0; // a keyed table's primary key starts with its first field
    }
    SetResult(rows);
    *m_impl = Impl{};
    m_impl->rows = rows;
    m_impl->keyField = keyField;
}

void TTable::Close() {
    m_impl->lock.reset();
    TDataSetBase::Close();
    *m_impl = Impl{};
    m_editing = false;
}

// The key as the look-up compares it: a whole number given as a double is that number.
static QVariant keyValue(const QVariant& v) {
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return qlonglong(d);
    }
    return v;
}

bool TTable::FindKey(const QVariantList& key) {
    RequireActive("FindKey");
    if (key.isEmpty())
        throw Error(QStringLiteral("%1: FindKey needs a key value.").arg(Describe()));
    if (m_impl->keyField < 0)
        throw Error(QStringLiteral("%1: FindKey needs an index.").arg(Describe()));
    Cancel();
    const int row = m_impl->rows->findFirst(m_impl->keyField, keyValue(key.first()));
    if (row < 0)
        return false;
    m_position = row;
    return true;
}

int TTable::RecNo() {
    RequireActive("RecNo");
    return CurrentRow() + 1;
}

void TTable::SetRecNo(int recNo) {
    RequireActive("RecNo");
    if (recNo < 1 || recNo > RecordCount())
        throw Error(QStringLiteral("%1: no record number %2.").arg(Describe()).arg(recNo));
    Cancel();
    m_position = recNo - 1;
}

void TTable::Edit() {
    RequireActive("Edit");
    const int row = CurrentRow();
    if (row < 0)
        throw Error(QStringLiteral("%1: no record to edit.").arg(Describe()));
    Cancel();
    m_editing = true;
    m_impl->editRow = row;
}

void TTable::AssignText(int column, const QString& text) {
    const auto& field = m_impl->rows->table().fields[size_t(column)];
    if (!m_editing)
        throw Error(QStringLiteral("%1: field \"%2\" cannot be modified outside Edit.")
                        .arg(Describe(), field.name));
    if (field.kind != paradox::FieldKind::Text || field.size <= 0 || field.type != 1)
        throw Error(
            QStringLiteral("%1: field \"%2\" is not a text field.").arg(Describe(), field.name));
    m_impl->pending.insert(column, text);
}

QVariant TTable::CurrentValue(int column) {
    const int row = CurrentRow();
    if (row < 0)
        return {};
    if (m_editing && row == m_impl->editRow) {
        auto it = m_impl->pending.constFind(column);
        if (it != m_impl->pending.constEnd())
            return it.value().isEmpty() ? QVariant() : QVariant(it.value());
    }
    return m_result->value(row, column);
}

namespace {

Error rowChanged(const paradox::Table& table) {
    return Error(QStringLiteral("Table \"%1\": the record was changed by another user since it "
                                "was read; it is not written.")
                     .arg(QFileInfo(table.path).fileName()));
}

} // namespace

bool TTable::LockRecord() {
    RequireActive("LockRecord");
    if (!m_editing)
        throw Error(QStringLiteral("%1: LockRecord needs Edit first.").arg(Describe()));
    const int row = m_impl->editRow;
    const paradox::Table& table = m_impl->rows->table();
    for (auto it = m_impl->pending.constBegin(); it != m_impl->pending.constEnd(); ++it)
        paradox::alphaFieldBytes(table, it.key(), it.value());
    m_impl->lock.reset();
    auto lock = std::make_unique<paradox::RecordLock>(table, table.rowOffset(row));
    // The whole record, not only its key: a row whose picture or description another user set
    // meanwhile is theirs now.
    const QByteArray bytes = lock->bytes();
    if (paradox::recordDigest(bytes.constData(), int(bytes.size())) !=
        m_impl->rows->recordDigest(row))
        return false;
    m_impl->lock = std::move(lock);
    return true;
}

void TTable::Post() {
    RequireActive("Post");
    if (!m_editing)
        return;
    const int row = m_impl->editRow;
    const paradox::Table& table = m_impl->rows->table();
    // Every field is checked before the first is written, so a refused one leaves no row half
    // posted.
    for (auto it = m_impl->pending.constBegin(); it != m_impl->pending.constEnd(); ++it)
        paradox::alphaFieldBytes(table, it.key(), it.value());
    if (!m_impl->lock && !LockRecord())
        throw rowChanged(table);
    // Released however the post ends.
    const std::unique_ptr<paradox::RecordLock> lock = std::move(m_impl->lock);
    // Under the lock only a program that ignores it could have changed the record since.
    const QByteArray before = lock->bytes();
    if (paradox::recordDigest(before.constData(), int(before.size())) !=
        m_impl->rows->recordDigest(row))
        throw rowChanged(table);
    const bool unchanged = m_impl->rows->fileUnchanged();
    for (auto it = m_impl->pending.constBegin(); it != m_impl->pending.constEnd(); ++it)
        lock->writeAlphaField(it.key(), it.value());
    const QByteArray written = lock->bytes();
    paradox::forgetCached(table.path);
    const quint64 digest = paradox::recordDigest(written.constData(), int(written.size()));
    for (auto it = m_impl->pending.constBegin(); it != m_impl->pending.constEnd(); ++it)
        m_impl->rows->written(row, it.key(), it.value(), digest, unchanged);
    m_impl->pending.clear();
    m_editing = false;
}

void TTable::Cancel() {
    m_impl->lock.reset();
    m_impl->pending.clear();
    m_editing = false;
}

// ---------------------------------------------------------------------------------------------
// Session

void TSession::SetNetFileDir(const QString& dir) {
    if (NetFileDirCheck)
        NetFileDirCheck(dir);
    if (!dir.isEmpty() && !QFileInfo(dir).isDir())
        throw Error(QStringLiteral("The network control directory \"%1\" does not exist.")
                        .arg(QDir::toNativeSeparators(dir)));
    m_netFileDir = dir;
}

} // namespace kv
