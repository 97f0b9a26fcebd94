#include "SqlEngine.h"

#include "KvError.h"
#include "kvUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <cstring>
#include <limits>
#include <list>

namespace kv::sql {

namespace {

enum class Tok { Space, Ident, Number, String, DString, Param, Punct };

struct Token {
    Tok type;
    QString text;  // as written
    QString value; // constants: the text inside the quotes, unescaped
};

bool identStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool identPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

std::vector<Token> tokenize(const QString& s) {
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            out.push_back({Tok::Space, s.mid(start, i - start), {}});
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            out.push_back({Tok::Space, QStringLiteral(" "), {}});
        } else if (identStart(c)) {
            while (i < n && identPart(s[i]))
                ++i;
            out.push_back({Tok::Ident, s.mid(start, i - start), {}});
        } else if (c.isDigit()) {
            while (i < n && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            out.push_back({Tok::Number, s.mid(start, i - start), {}});
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString value;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                throw Error(QStringLiteral("The statement has a text constant without its closing "
                                           "quote: %1")
                                .arg(s.mid(start)));
            out.push_back({c == QLatin1Char('"') ? Tok::DString : Tok::String,
                           s.mid(start, i - start), value});
        } else if (c == QLatin1Char(':') && i + 1 < n && identStart(s[i + 1])) {
            ++i;
            while (i < n && identPart(s[i]))
                ++i;
            out.push_back({Tok::Param, s.mid(start, i - start), {}});
        } else {
            static const char* twoChar[] = {"<>", "<=", ">=", "!=", "||", "=="};
            QString two = s.mid(i, 2);
            bool matched = false;
            for (const char* t : twoChar)
                if (two == QLatin1String(t)) {
                    matched = true;
                    break;
                }
            i += matched ? 2 : 1;
            out.push_back({Tok::Punct, s.mid(start, i - start), {}});
        }
    }
    return out;
}

bool isWord(const Token& t, const char* word) {
    return t.type == Tok::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isAnyWord(const Token& t, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (isWord(t, w))
            return true;
    return false;
}

bool isPunct(const Token& t, const char* p) {
    return t.type == Tok::Punct && t.text == QLatin1String(p);
}

int nextSolid(const std::vector<Token>& toks, int i) {
    ++i;
    while (i < int(toks.size()) && toks[size_t(i)].type == Tok::Space)
        ++i;
    return i;
}

int prevSolid(const std::vector<Token>& toks, int i) {
    --i;
    while (i >= 0 && toks[size_t(i)].type == Tok::Space)
        --i;
    return i;
}

QString stripDb(const QString& name) {
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        return name.left(name.size() - 3);
    return name;
}

QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString quoteText(const QString& value) {
    QString q = value;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

const char* kCollate = " COLLATE KV_NOCASE";

// Walks the tokens once; emits the statement in SQLite's dialect and the tables read.
QString rewrite(const std::vector<Token>& toks, const QSet<QString>& textFields,
                QStringList* tables) {
    QString out;
    int depth = 0;
    int fromDepth = -1; // depth of the FROM list being read, -1 outside one
    bool expectTable = false;
    int orderDepth = -1; // depth of the ORDER BY list being read
    bool termCollated = false;
    int termTokens = 0;          // solid tokens of the current ORDER BY term
    bool termIsPosition = false; // the term is a column position (ORDER BY 2)

    auto textOperand = [&](int j, bool backwards) {
        if (j < 0 || j >= int(toks.size()))
            return false;
        const Token& t = toks[size_t(j)];
        if (t.type == Tok::String || t.type == Tok::DString)
            return true;
        if (t.type != Tok::Ident)
            return false;
        QString field = t.text;
        if (!backwards) {
            // A qualified name: the field is the last part.
            int k = j;
            for (;;) {
                int dot = nextSolid(toks, k);
                if (dot < int(toks.size()) && isPunct(toks[size_t(dot)], ".")) {
                    int f = nextSolid(toks, dot);
                    if (f < int(toks.size()) && toks[size_t(f)].type == Tok::Ident) {
                        field = toks[size_t(f)].text;
                        k = f;
                        continue;
                    }
                }
                break;
            }
        }
        return textFields.contains(field.toLower());
    };
    auto closeTerm = [&]() {
        if (orderDepth >= 0 && !termCollated && !(termTokens == 1 && termIsPosition))
            out += QLatin1String(kCollate);
        termCollated = false;
        termTokens = 0;
        termIsPosition = false;
    };

    for (int i = 0; i < int(toks.size()); ++i) {
        const Token& t = toks[size_t(i)];
        if (t.type == Tok::Space) {
            out += t.text;
            continue;
        }
        if (expectTable) {
            expectTable = false;
            if (t.type == Tok::Ident && !isAnyWord(t, {"select"})) {
                QString name = t.text;
                int dot = nextSolid(toks, i);
                if (dot < int(toks.size()) && isPunct(toks[size_t(dot)], ".")) {
                    int ext = nextSolid(toks, dot);
                    if (ext < int(toks.size()) && isWord(toks[size_t(ext)], "db"))
                        i = ext;
                }
                if (tables)
                    tables->append(name);
                out += quoteIdent(name.toLower());
                continue;
            }
            if (t.type == Tok::DString || t.type == Tok::String) {
                QString name = stripDb(t.value);
                if (tables)
                    tables->append(name);
                out += quoteIdent(name.toLower());
                continue;
            }
        }
        if (t.type == Tok::Punct && t.text == QLatin1String("(")) {
            ++depth;
            out += t.text;
            continue;
        }
        if (t.type == Tok::Punct && t.text == QLatin1String(")")) {
            if (orderDepth >= 0 && depth == orderDepth) {
                closeTerm();
                orderDepth = -1;
            }
            --depth;
            if (fromDepth > depth)
                fromDepth = -1;
            out += t.text;
            continue;
        }
        if (isWord(t, "from") || isWord(t, "join")) {
            fromDepth = depth;
            expectTable = true;
            out += t.text;
            continue;
        }
        if (fromDepth == depth && isAnyWord(t, {"where", "group", "order", "having", "union",
                                                "limit", "on", "except", "intersect"}))
            fromDepth = -1;
        if (isPunct(t, ",")) {
            if (fromDepth == depth)
                expectTable = true;
            if (orderDepth == depth)
                closeTerm();
            out += t.text;
            continue;
        }
        if (isWord(t, "order")) {
            int by = nextSolid(toks, i);
            if (by < int(toks.size()) && isWord(toks[size_t(by)], "by")) {
                for (int k = i; k <= by; ++k)
                    out += toks[size_t(k)].text;
                i = by;
                orderDepth = depth;
                termCollated = false;
                termTokens = 0;
                termIsPosition = false;
                continue;
            }
        }
        if (orderDepth == depth) {
            if (!isAnyWord(t, {"asc", "desc"}) && !isPunct(t, ",")) {
                termIsPosition = termTokens == 0 && t.type == Tok::Number;
                ++termTokens;
            }
            if (isAnyWord(t, {"asc", "desc"})) {
                if (!termCollated && !(termTokens == 1 && termIsPosition))
                    out += QLatin1String(kCollate).mid(1) + QLatin1Char(' ');
                termCollated = true;
                out += t.text;
                continue;
            }
            if (isWord(t, "collate"))
                termCollated = true;
            if (isAnyWord(t, {"limit", "union", "except", "intersect"})) {
                closeTerm();
                orderDepth = -1;
            }
        }
        if (isWord(t, "not")) {
            int open = nextSolid(toks, i);
            if (open < int(toks.size()) && isPunct(toks[size_t(open)], "(")) {
                // Two-valued: a blank compared is false, so not() of it is true.
                out += QLatin1String("NOT kv_truth");
                continue;
            }
        }
        if (isPunct(t, "+")) {
            if (textOperand(prevSolid(toks, i), true) || textOperand(nextSolid(toks, i), false)) {
                out += QLatin1String("||");
                continue;
            }
        }
        if (t.type == Tok::DString) {
            out += quoteText(t.value);
            continue;
        }
        out += t.text;
    }
    if (orderDepth >= 0)
        closeTerm();
    return out;
}

// Case-insensitive order of texts, as users of the product expect: letters with accents sort
// with their base letter, case is ignored; texts equal so far are put in a fixed order by their
// case-folded and then their exact form. Plain ASCII texts take a fast path.
QString sortKey(const QString& s) {
    const QString decomposed = s.normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            key += c;
    return key.toCaseFolded();
}

int sign(int c) {
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int nocaseCompare(void*, int n1, const void* p1, int n2, const void* p2) {
    const auto* a = static_cast<const unsigned char*>(p1);
    const auto* b = static_cast<const unsigned char*>(p2);
    const int n = qMin(n1, n2);
    bool ascii = true;
    for (int i = 0; i < n1 && ascii; ++i)
        ascii = a[i] < 0x80;
    for (int i = 0; i < n2 && ascii; ++i)
        ascii = b[i] < 0x80;
    if (ascii) {
        for (int i = 0; i < n; ++i) {
            int ca = a[i], cb = b[i];
            if (ca >= 'A' && ca <= 'Z')
                ca += 32;
            if (cb >= 'A' && cb <= 'Z')
                cb += 32;
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        if (n1 != n2)
            return n1 < n2 ? -1 : 1;
    } else {
        const QString sa = QString::fromUtf8(reinterpret_cast<const char*>(a), n1);
        const QString sb = QString::fromUtf8(reinterpret_cast<const char*>(b), n2);
        if (int c = sign(sortKey(sa).compare(sortKey(sb))))
            return c;
        if (int c = sign(sa.toCaseFolded().compare(sb.toCaseFolded())))
            return c;
    }
    int c = memcmp(a, b, size_t(n));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

void truthFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_int(ctx, 0);
        return;
    case SQLITE_INTEGER:
        sqlite3_result_int(ctx, sqlite3_value_int64(argv[0]) != 0);
        return;
    default:
        sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) != 0.0);
    }
}

Error sqliteError(sqlite3* db, const QString& what) {
    return Error(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))));
}

// SELECT * FROM one table and nothing else: its result is the table itself, in its own order,
// which the engine holds already; it is read from there rather than copied (the orphan scan
// opens whole tables of up to millions of rows).
bool wholeTable(const std::vector<Token>& toks) {
    std::vector<const Token*> solid;
    for (const Token& t : toks)
        if (t.type != Tok::Space)
            solid.push_back(&t);
    while (!solid.empty() && isPunct(*solid.back(), ";"))
        solid.pop_back();
    if (solid.size() < 4 || !isWord(*solid[0], "select") || !isPunct(*solid[1], "*") ||
        !isWord(*solid[2], "from"))
        return false;
    const Token& name = *solid[3];
    if (solid.size() == 4)
        return name.type == Tok::Ident || name.type == Tok::DString || name.type == Tok::String;
    return solid.size() == 6 && name.type == Tok::Ident && isPunct(*solid[4], ".") &&
           isWord(*solid[5], "db");
}

// Fields compared with a parameter (Link_cat=:Cat): the listings open such a statement once per
// upper row, and each opening would scan the whole table without an index on the field. Only
// these get one; an index on every number field would cost more memory than the table.
QSet<QString> fieldsComparedWithParams(const std::vector<Token>& toks) {
    QSet<QString> out;
    for (int i = 0; i < int(toks.size()); ++i) {
        if (!isPunct(toks[size_t(i)], "="))
            continue;
        const int before = prevSolid(toks, i);
        const int after = nextSolid(toks, i);
        if (before < 0 || after >= int(toks.size()))
            continue;
        const Token& l = toks[size_t(before)];
        const Token& r = toks[size_t(after)];
        if (l.type == Tok::Ident && r.type == Tok::Param)
            out.insert(l.text.toLower());
        else if (l.type == Tok::Param && r.type == Tok::Ident)
            out.insert(r.text.toLower());
    }
    return out;
}

// A table file as it stands: the file, its size and times to the nanosecond, and its first
// bytes (the header's counts and change counters), so that a table another user rewrote, or
// wrote a record of in place, within the clock's resolution still shows as changed.
struct FileStamp {
    TFileVersion version;
    QByteArray head;
    bool operator==(const FileStamp& o) const { return version == o.version && head == o.head; }
    bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

FileStamp stampOf(const QString& path) {
    FileStamp s;
    s.version = FileVersion(path);
    if (FILE* f = paradox::openFile(path, "rb")) {
        s.head.resize(0x78);
        s.head.resize(qsizetype(fread(s.head.data(), 1, size_t(s.head.size()), f)));
        fclose(f);
    }
    return s;
}

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db)
            sqlite3_close(db);
    }
    void exec(const QString& sql) const {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            QString text = QString::fromUtf8(msg ? msg : "unknown error");
            sqlite3_free(msg);
            throw Error(text);
        }
    }
};

// SQLite's names for the row number, one of which a table's own fields leave free.
QString rowidName(const paradox::Table& table) {
    for (const char* name : {"rowid", "_rowid_", "oid"})
        if (table.fieldIndex(QLatin1String(name)) < 0)
            return QLatin1String(name);
    return {};
}

quint64 nextSerial() {
    static quint64 serial = 0;
    return ++serial;
}

// Binds the values of one record and inserts it; the rows get the numbers 1, 2, ... in the
// table's order, which TableRows reads them by.
class InsertRows : public paradox::RecordSink {
public:
    InsertRows(sqlite3* db, sqlite3_stmt* st, const QString& name, int fields)
        : m_db(db), m_st(st), m_name(name), m_fields(fields) {}
    void record(const paradox::Record& record) override {
        for (int c = 0; c < m_fields; ++c) {
            // Most texts are plain ASCII, bound as they stand in the record.
            const char* text = nullptr;
            int size = 0;
            if (record.asciiText(c, &text, &size)) {
                if (size == 0)
                    sqlite3_bind_null(m_st, c + 1);
                else
                    sqlite3_bind_text(m_st, c + 1, text, size, SQLITE_TRANSIENT);
                continue;
            }
            const QVariant v = record.value(c);
            switch (v.typeId()) {
            case QMetaType::LongLong:
                sqlite3_bind_int64(m_st, c + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                sqlite3_bind_double(m_st, c + 1, v.toDouble());
                break;
            case QMetaType::QString: {
                m_utf8 = v.toString().toUtf8();
                sqlite3_bind_text(m_st, c + 1, m_utf8.constData(), int(m_utf8.size()),
                                  SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                sqlite3_bind_blob(m_st, c + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                sqlite3_bind_null(m_st, c + 1);
            }
        }
        if (sqlite3_step(m_st) != SQLITE_DONE)
            throw sqliteError(m_db, QStringLiteral("Table \"%1\" cannot be loaded").arg(m_name));
        sqlite3_reset(m_st);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st;
    QString m_name;
    int m_fields;
    QByteArray m_utf8;
};

} // namespace

// One table file as the engine holds it. A table that a TableRows still reads when its file
// changes is renamed out of the way rather than dropped, and dropped when the last reader goes.
struct LoadedTable {
    std::shared_ptr<Connection> conn;
    QString sqlName; // quoted
    QString rowid;
    FileStamp stamp;
    std::shared_ptr<const paradox::Table> meta;
    // recordDigest of each row's record as loaded, in row order.
    std::vector<quint64> digests;
    QSet<int> indexed;

    ~LoadedTable() {
        if (conn && !sqlName.isEmpty())
            sqlite3_exec(conn->db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(sqlName).toUtf8(),
                         nullptr, nullptr, nullptr);
    }

    void ensureIndex(int column) {
        if (indexed.contains(column))
            return;
        // Index names hold a colon, which no table name (a file name) may: they never clash
        // with a table or with another table's index.
        conn->exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                       .arg(quoteIdent(QStringLiteral("kv:index:%1").arg(nextSerial())), sqlName,
                            quoteIdent(meta->fields[size_t(column)].name)));
        indexed.insert(column);
    }
};

namespace {

// One in-memory database per data folder, holding the tables read so far; a table is loaded
// again when its file changed.
struct FolderDb {
    QString folder;
    std::shared_ptr<Connection> conn;
    QHash<QString, std::shared_ptr<LoadedTable>> loaded; // by lower-case name

    std::shared_ptr<LoadedTable> load(const QString& key, const QString& path) {
        FileStamp stamp = stampOf(path);
        auto it = loaded.find(key);
        if (it != loaded.end() && it.value()->stamp == stamp)
            return it.value();
        if (it != loaded.end()) {
            std::shared_ptr<LoadedTable> old = it.value();
            loaded.erase(it);
            if (old.use_count() > 1) {
                const QString retired =
                    quoteIdent(QStringLiteral("kv:retired:%1").arg(nextSerial()));
                conn->exec(
                    QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(old->sqlName, retired));
                old->sqlName = retired;
            }
        }
        const QString name = quoteIdent(key);
        conn->exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
        // The columns come from the header, which the reader hands over before the first record;
        // a table refused part-way is rolled back whole.
        auto entry = std::make_shared<LoadedTable>();
        entry->conn = conn;
        entry->stamp = std::move(stamp);
        conn->exec(QStringLiteral("BEGIN"));
        try {
            entry->meta = fill(name, path, entry->digests);
        } catch (...) {
            // A transaction left open would make every later load of this folder fail.
            sqlite3_exec(conn->db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        conn->exec(QStringLiteral("COMMIT"));
        entry->sqlName = name;
        entry->rowid = rowidName(*entry->meta);
        loaded.insert(key, entry);
        return entry;
    }

    // Creates the table from the file's header and inserts its records as they are read.
    std::shared_ptr<const paradox::Table> fill(const QString& name, const QString& path,
                                               std::vector<quint64>& digests) {
        struct Streamer : paradox::RecordSink {
            FolderDb* self = nullptr;
            std::vector<quint64>* digests = nullptr;
            QString name;
            QString file;
            sqlite3_stmt* st = nullptr;
            std::unique_ptr<InsertRows> insert;
            ~Streamer() override {
                if (st)
                    sqlite3_finalize(st);
            }
            void begin(const paradox::Table& layout) override {
                self->createTable(name, layout);
                QStringList marks;
                for (size_t i = 0; i < layout.fields.size(); ++i)
                    marks << QStringLiteral("?");
                const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                           .arg(name, marks.join(QLatin1Char(',')))
                                           .toUtf8();
                if (sqlite3_prepare_v2(self->conn->db, sql.constData(), -1, &st, nullptr) !=
                    SQLITE_OK)
                    throw sqliteError(self->conn->db,
                                      QStringLiteral("Table \"%1\" cannot be loaded").arg(file));
                insert = std::make_unique<InsertRows>(self->conn->db, st, file,
                                                      int(layout.fields.size()));
            }
            void record(const paradox::Record& record) override {
                insert->record(record);
                digests->push_back(record.digest());
            }
        } streamer;
        streamer.self = this;
        streamer.digests = &digests;
        streamer.name = name;
        streamer.file = QFileInfo(path).fileName();
        return paradox::readTable(path, streamer);
    }

    void createTable(const QString& name, const paradox::Table& table) {
        QStringList columns;
        for (const auto& f : table.fields) {
            const char* type = f.kind == paradox::FieldKind::Text      ? "TEXT"
                               : f.kind == paradox::FieldKind::Integer ? "INTEGER"
                               : f.kind == paradox::FieldKind::Real    ? "REAL"
                                                                       : "BLOB";
            columns << quoteIdent(f.name) + QLatin1Char(' ') + QLatin1String(type);
        }
        try {
            conn->exec(QStringLiteral("CREATE TABLE %1 (%2)")
                           .arg(name, columns.join(QLatin1String(", "))));
        } catch (const Error& e) {
            throw Error(QStringLiteral("Table \"%1\" cannot be used: %2")
                            .arg(QFileInfo(table.path).fileName(), e.message()));
        }
    }
};

FolderDb& folderDb(const QString& folder) {
    static std::list<FolderDb> dbs; // most recently used first
    for (auto it = dbs.begin(); it != dbs.end(); ++it) {
        if (it->folder == folder) {
            dbs.splice(dbs.begin(), dbs, it);
            return dbs.front();
        }
    }
    if (dbs.size() >= 4)
        dbs.pop_back();
    dbs.emplace_front();
    FolderDb& f = dbs.front();
    f.folder = folder;
    f.conn = std::make_shared<Connection>();
    if (sqlite3_open_v2(":memory:", &f.conn->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        dbs.pop_front();
        throw Error(QStringLiteral("The query engine cannot start."));
    }
    sqlite3_create_collation(f.conn->db, "KV_NOCASE", SQLITE_UTF8, nullptr, nocaseCompare);
    sqlite3_create_function(f.conn->db, "kv_truth", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            truthFunction, nullptr, nullptr);
    return f;
}

// A result kept as one tagged 64-bit word per value, with texts and blobs in chunks of one
// arena: a few bytes beside the text itself, where a row of QVariants took hundreds. Chunks,
// not one growing buffer, so that growing never holds an old and a new copy at once.
class StoredResult : public detail::ResultSet {
public:
    explicit StoredResult(int columns) : m_columns(columns) {}

    int rowCount() const override { return m_rows; }

    QVariant value(int row, int column) const override {
        const size_t cell = size_t(row) * size_t(m_columns) + size_t(column);
        const quint64 word = m_words[cell / kWordsPerChunk][cell % kWordsPerChunk];
        switch (m_types[cell / kWordsPerChunk][cell % kWordsPerChunk]) {
        case Null:
            return {};
        case Integer:
            return qlonglong(word);
        case Real: {
            double d;
            memcpy(&d, &word, sizeof d);
            return d;
        }
        case Text: {
            const auto [p, n] = bytes(word);
            return QString::fromUtf8(p, n);
        }
        default: {
            const auto [p, n] = bytes(word);
            return QByteArray(p, n);
        }
        }
    }

    void append(sqlite3_stmt* st) {
        for (int c = 0; c < m_columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                push(Integer, quint64(sqlite3_column_int64(st, c)));
                break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st, c);
                quint64 w;
                memcpy(&w, &d, sizeof w);
                push(Real, w);
                break;
            }
            case SQLITE_TEXT: {
                const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                push(Text, store(p, sqlite3_column_bytes(st, c)));
                break;
            }
            case SQLITE_BLOB: {
                const char* p = static_cast<const char*>(sqlite3_column_blob(st, c));
                push(Blob, store(p, sqlite3_column_bytes(st, c)));
                break;
            }
            default:
                push(Null, 0);
            }
        }
        ++m_rows;
    }

private:
    enum Type : quint8 { Null, Integer, Real, Text, Blob };
    static constexpr size_t kWordsPerChunk = 1 << 16;
    static constexpr size_t kArenaChunk = 1 << 20;

    void push(Type type, quint64 word) {
        if (m_used == kWordsPerChunk || m_words.empty()) {
            m_words.emplace_back(new quint64[kWordsPerChunk]);
            m_types.emplace_back(new quint8[kWordsPerChunk]);
            m_used = 0;
        }
        m_words.back()[m_used] = word;
        m_types.back()[m_used] = type;
        ++m_used;
    }

    // A text's place: the chunk in the top 24 bits, the offset in the next 20 and the length
    // in the low 20; a text longer than a chunk gets a chunk of its own.
    quint64 store(const char* p, int n) {
        if (n < 0)
            n = 0;
        if (n >= int(kArenaChunk))
            throw Error(QStringLiteral("A value of the result is too long (%1 bytes).").arg(n));
        if (m_arena.empty() || m_arenaUsed + size_t(n) > kArenaChunk) {
            m_arena.emplace_back(new char[kArenaChunk]);
            m_arenaUsed = 0;
        }
        const quint64 chunk = m_arena.size() - 1;
        if (chunk >= (quint64(1) << 24))
            throw Error(QStringLiteral("The result is too large to be held."));
        if (n > 0)
            memcpy(m_arena.back().get() + m_arenaUsed, p, size_t(n));
        const quint64 word = (chunk << 40) | (quint64(m_arenaUsed) << 20) | quint64(n);
        m_arenaUsed += size_t(n);
        return word;
    }

    std::pair<const char*, int> bytes(quint64 word) const {
        const size_t chunk = size_t(word >> 40);
        const size_t offset = size_t((word >> 20) & 0xFFFFF);
        return {m_arena[chunk].get() + offset, int(word & 0xFFFFF)};
    }

    int m_columns;
    int m_rows = 0;
    std::vector<std::unique_ptr<quint64[]>> m_words;
    std::vector<std::unique_ptr<quint8[]>> m_types;
    size_t m_used = 0;
    std::vector<std::unique_ptr<char[]>> m_arena;
    size_t m_arenaUsed = 0;
};

} // namespace

QStringList referencedTables(const QString& statement) {
    QStringList tables;
    rewrite(tokenize(statement), {}, &tables);
    return tables;
}

QString translate(const QString& statement, const QStringList& textFields, QStringList* tables) {
    QSet<QString> text;
    for (const QString& f : textFields)
        text.insert(f.toLower());
    return rewrite(tokenize(statement), text, tables);
}

QString tableFile(const QString& folder, const QString& table) {
    const QString bare = stripDb(table);
    if (bare.isEmpty() || bare.contains(QLatin1Char('/')) || bare.contains(QLatin1Char('\\')) ||
        bare.contains(QLatin1Char(':')) || bare == QLatin1String(".."))
        throw Error(QStringLiteral("Table \"%1\": not a table name.").arg(table));
    const QString wanted = bare + QLatin1String(".db");
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        throw Error(QStringLiteral("Table \"%1\" does not exist: the folder \"%2\" is missing.")
                        .arg(wanted, QDir::toNativeSeparators(folder)));
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries)
        if (e.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    throw Error(QStringLiteral("Table \"%1\" does not exist in \"%2\".")
                    .arg(wanted, QDir::toNativeSeparators(folder)));
}

std::shared_ptr<const detail::ResultSet> run(const QString& folder, const QString& statement,
                                             const QHash<QString, int>& params) {
    const QString absFolder = QDir(folder).absolutePath();
    FolderDb& fdb = folderDb(absFolder);
    QStringList textFields;
    QStringList warnings;
    const std::vector<Token> toks = tokenize(statement);
    const QSet<QString> keyed = fieldsComparedWithParams(toks);
    // Held until the statement has run, so that no table it reads is dropped meanwhile.
    std::vector<std::shared_ptr<LoadedTable>> tables;
    QStringList names;
    rewrite(toks, {}, &names);
    for (const QString& name : names) {
        const QString key = stripDb(name).toLower();
        auto table = fdb.load(key, tableFile(absFolder, name));
        tables.push_back(table);
        const QString warning = table->meta->staleCountMessage();
        if (!warning.isEmpty() && !warnings.contains(warning))
            warnings << warning;
        for (int c = 0; c < int(table->meta->fields.size()); ++c) {
            const auto& f = table->meta->fields[size_t(c)];
            if (f.kind == paradox::FieldKind::Text)
                textFields << f.name;
            if (keyed.contains(f.name.toLower()) && f.kind != paradox::FieldKind::Blob &&
                f.kind != paradox::FieldKind::Other)
                table->ensureIndex(c);
        }
    }
    if (tables.size() == 1 && wholeTable(toks)) {
        auto whole = TableRows::over(tables.front(), statement.simplified());
        return whole;
    }
    const QString sql = translate(statement, textFields);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3* db = fdb.conn->db;
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK)
        throw sqliteError(
            db, QStringLiteral("The statement \"%1\" cannot be run").arg(statement.simplified()));
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{st};
    if (tail && QString::fromUtf8(tail).trimmed().size() > 0 &&
        QString::fromUtf8(tail).trimmed() != QLatin1String(";"))
        throw Error(QStringLiteral("The statement \"%1\" holds more than one statement.")
                        .arg(statement.simplified()));
    if (!sqlite3_stmt_readonly(st))
        throw Error(QStringLiteral("The statement \"%1\" would change data; only reading "
                                   "statements are run.")
                        .arg(statement.simplified()));
    for (int p = 1; p <= sqlite3_bind_parameter_count(st); ++p) {
        const char* raw = sqlite3_bind_parameter_name(st, p);
        QString name = raw ? QString::fromUtf8(raw) : QString();
        if (name.startsWith(QLatin1Char(':')))
            name = name.mid(1);
        auto it = params.find(name.toLower());
        if (name.isEmpty() || it == params.end())
            throw Error(QStringLiteral("The statement \"%1\" needs a value for parameter \"%2\".")
                            .arg(statement.simplified(), name));
        sqlite3_bind_int(st, p, it.value());
    }
    const int columns = sqlite3_column_count(st);
    auto result = std::make_shared<StoredResult>(columns);
    result->source = statement.simplified();
    result->warnings = warnings;
    for (int c = 0; c < columns; ++c)
        result->columns << QString::fromUtf8(sqlite3_column_name(st, c));
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw sqliteError(
                db, QStringLiteral("The statement \"%1\" failed").arg(statement.simplified()));
        if (result->rowCount() == std::numeric_limits<int>::max())
            throw Error(QStringLiteral("The statement \"%1\" gives more rows than can be counted.")
                            .arg(statement.simplified()));
        result->append(st);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// A table read by row number

struct TableRows::Cache {
    sqlite3_stmt* row = nullptr; // the values of one row by its number
    QString rowSql;              // the statement's text, again when the table was renamed
    int cachedRow = -1;
    std::vector<QVariant> values;
    ~Cache() {
        if (row)
            sqlite3_finalize(row);
    }
    void drop() {
        if (row)
            sqlite3_finalize(row);
        row = nullptr;
        cachedRow = -1;
    }
};

std::shared_ptr<TableRows> TableRows::open(const QString& folder, const QString& table) {
    const QString absFolder = QDir(folder).absolutePath();
    const QString file = tableFile(absFolder, table);
    FolderDb& fdb = folderDb(absFolder);
    return over(fdb.load(stripDb(table).toLower(), file), QFileInfo(file).fileName());
}

std::shared_ptr<TableRows> TableRows::over(std::shared_ptr<LoadedTable> loaded,
                                           const QString& source) {
    auto rows = std::shared_ptr<TableRows>(new TableRows());
    rows->m_loaded = std::move(loaded);
    rows->m_cache = std::make_unique<Cache>();
    rows->source = source;
    for (const auto& f : rows->m_loaded->meta->fields)
        rows->columns << f.name;
    const QString warning = rows->m_loaded->meta->staleCountMessage();
    if (!warning.isEmpty())
        rows->warnings << warning;
    return rows;
}

void TableRows::scanColumn(int column, const std::function<void(int, const QVariant&)>& f) const {
    if (column < 0 || column >= columns.size())
        return;
    sqlite3* db = m_loaded->conn->db;
    const QByteArray sql =
        QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1")
            .arg(m_loaded->rowid, quoteIdent(m_loaded->meta->fields[size_t(column)].name),
                 m_loaded->sqlName)
            .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw sqliteError(db, QStringLiteral("Table \"%1\" cannot be read").arg(source));
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{st};
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const qint64 row = sqlite3_column_int64(st, 0) - 1;
        QVariant v;
        switch (sqlite3_column_type(st, 1)) {
        case SQLITE_INTEGER:
            v = qlonglong(sqlite3_column_int64(st, 1));
            break;
        case SQLITE_FLOAT:
            v = sqlite3_column_double(st, 1);
            break;
        case SQLITE_TEXT:
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                                  sqlite3_column_bytes(st, 1));
            break;
        case SQLITE_BLOB:
            v = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 1)),
                           sqlite3_column_bytes(st, 1));
            break;
        default:
            break;
        }
        f(int(row), v);
    }
    if (rc != SQLITE_DONE)
        throw sqliteError(db, QStringLiteral("Table \"%1\" cannot be read").arg(source));
}

TableRows::~TableRows() {
    // The statement goes before the table it reads may be dropped.
    m_cache.reset();
}

const paradox::Table& TableRows::table() const {
    return *m_loaded->meta;
}

int TableRows::rowCount() const {
    return int(m_loaded->meta->rowCount);
}

QVariant TableRows::value(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns.size())
        return {};
    Cache& c = *m_cache;
    if (c.cachedRow != row) {
        sqlite3* db = m_loaded->conn->db;
        const QString sql =
            QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(m_loaded->sqlName, m_loaded->rowid);
        if (!c.row || c.rowSql != sql) {
            c.drop();
            c.rowSql = sql;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &c.row, nullptr) != SQLITE_OK)
                throw sqliteError(db, QStringLiteral("Table \"%1\" cannot be read").arg(source));
        }
        sqlite3_bind_int64(c.row, 1, qint64(row) + 1);
        const int rc = sqlite3_step(c.row);
        if (rc != SQLITE_ROW) {
            Error e = sqliteError(
                db, QStringLiteral("Table \"%1\": row %2 cannot be read").arg(source).arg(row + 1));
            sqlite3_reset(c.row);
            throw e;
        }
        StoredResult one(int(columns.size()));
        one.append(c.row);
        sqlite3_reset(c.row);
        c.values.resize(size_t(columns.size()));
        for (int i = 0; i < columns.size(); ++i)
            c.values[size_t(i)] = one.value(0, i);
        c.cachedRow = row;
    }
    return c.values[size_t(column)];
}

int TableRows::findFirst(int column, const QVariant& key) {
    if (column < 0 || column >= columns.size())
        return -1;
    m_loaded->ensureIndex(column);
    sqlite3* db = m_loaded->conn->db;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3=? ORDER BY %1 LIMIT 1")
                               .arg(m_loaded->rowid, m_loaded->sqlName,
                                    quoteIdent(m_loaded->meta->fields[size_t(column)].name))
                               .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw sqliteError(db, QStringLiteral("Table \"%1\" cannot be searched").arg(source));
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{st};
    QByteArray text;
    switch (key.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_bind_int64(st, 1, key.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, 1, key.toDouble());
        break;
    default:
        text = key.toString().toUtf8();
        sqlite3_bind_text(st, 1, text.constData(), int(text.size()), SQLITE_STATIC);
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return int(sqlite3_column_int64(st, 0) - 1);
    if (rc != SQLITE_DONE)
        throw sqliteError(db, QStringLiteral("Table \"%1\" cannot be searched").arg(source));
    return -1;
}

bool TableRows::fileUnchanged() const {
    return stampOf(m_loaded->meta->path) == m_loaded->stamp;
}

quint64 TableRows::recordDigest(int row) const {
    return row >= 0 && size_t(row) < m_loaded->digests.size() ? m_loaded->digests[size_t(row)] : 0;
}

void TableRows::written(int row, int column, const QString& text, quint64 digest,
                        bool fileWasUnchanged) {
    sqlite3* db = m_loaded->conn->db;
    const QByteArray sql =
        QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?")
            .arg(m_loaded->sqlName, quoteIdent(m_loaded->meta->fields[size_t(column)].name),
                 m_loaded->rowid)
            .toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw sqliteError(db, QStringLiteral("Table \"%1\" cannot be updated").arg(source));
    struct Finalizer {
        sqlite3_stmt* s;
        ~Finalizer() { sqlite3_finalize(s); }
    } finalizer{st};
    // A blank text field is NULL, as when the table was loaded.
    const QByteArray utf8 = text.toUtf8();
    if (text.isEmpty())
        sqlite3_bind_null(st, 1);
    else
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 2, qint64(row) + 1);
    if (sqlite3_step(st) != SQLITE_DONE)
        throw sqliteError(db, QStringLiteral("Table \"%1\" cannot be updated").arg(source));
    m_cache->cachedRow = -1;
    if (size_t(row) < m_loaded->digests.size())
        m_loaded->digests[size_t(row)] = digest;
    if (fileWasUnchanged)
        m_loaded->stamp = stampOf(m_loaded->meta->path);
}

} // namespace kv::sql
