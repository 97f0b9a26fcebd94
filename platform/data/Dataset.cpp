#include "Dataset.h"

#include "KvError.h"

namespace kv {

namespace detail {
struct ResultSet {};
struct FilterState {};
} // namespace detail

TSession Session;

static void notYet() { throw Error(QStringLiteral("The database layer is not built yet.")); }

QString TField::StringValue::operator()() const { return field->Value().toString(); }
TField::StringValue& TField::StringValue::operator=(const QString& text) {
    field->m_owner->AssignText(field->m_column, text);
    return *this;
}
int TField::IntegerValue::operator()() const { return field->Value().toInt(); }
TField::TField(TDataSetBase* owner, int column, const QString& name)
    : m_owner(owner), m_column(column), m_name(name) {}
bool TField::IsNull() const { return Value().isNull(); }
QVariant TField::Value() const { return m_owner->CurrentValue(m_column); }

TParam& TParams::ParamByName(const QString& name) {
    QString bare = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto& p : m_params)
        if (p->Name().compare(bare, Qt::CaseInsensitive) == 0)
            return *p;
    m_params.push_back(std::make_unique<TParam>(bare));
    return *m_params.back();
}
const TParam* TParams::Find(const QString& name) const {
    QString bare = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (auto& p : m_params)
        if (p->Name().compare(bare, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TDataSetBase::TDataSetBase() = default;
TDataSetBase::~TDataSetBase() = default;
bool TDataSetBase::Active() const { return bool(m_result); }
void TDataSetBase::Close() { m_result.reset(); }
int TDataSetBase::RecordCount() { notYet(); return 0; }
void TDataSetBase::First() { notYet(); }
void TDataSetBase::Next() { notYet(); }
bool TDataSetBase::Eof() { notYet(); return true; }
TField& TDataSetBase::FieldByName(const QString&) { notYet(); throw 0; }
int TDataSetBase::FieldCount() const { return int(m_fields.size()); }
QVariant TDataSetBase::CurrentValue(int) { notYet(); return {}; }
void TDataSetBase::AssignText(int, const QString&) { notYet(); }
void TDataSetBase::SetResult(std::shared_ptr<const detail::ResultSet> r) { m_result = r; }
int TDataSetBase::CurrentRow() { return -1; }
void TDataSetBase::RequireActive(const char*) const {}

TQuery::TQuery() = default;
TQuery::~TQuery() = default;
void TQuery::Open() { notYet(); }
void TQuery::Close() { TDataSetBase::Close(); }
QString TQuery::Describe() const { return QStringLiteral("query"); }
void TQuery::SyncFilter() {}

struct TTable::Impl {};
TTable::TTable() = default;
TTable::~TTable() = default;
QString TTable::IndexFirstField(const QString&, const QString&) { return {}; }
void TTable::Open() { notYet(); }
void TTable::Close() { TDataSetBase::Close(); }
bool TTable::FindKey(const QVariantList&) { notYet(); return false; }
void TTable::Edit() { notYet(); }
void TTable::Post() { notYet(); }
void TTable::Cancel() {}
QString TTable::Describe() const { return TableName; }
QVariant TTable::CurrentValue(int) { notYet(); return {}; }
void TTable::AssignText(int, const QString&) { notYet(); }

void TSession::SetNetFileDir(const QString& dir) {
    if (NetFileDirCheck)
        NetFileDirCheck(dir);
    m_netFileDir = dir;
}

} // namespace kv
