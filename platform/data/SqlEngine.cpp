#include "SqlEngine.h"

#include "KvError.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <cstring>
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

// One in-memory database per data folder, holding the tables read so far; a table is loaded
// again when its file changed.
struct FolderDb {
    QString folder;
    sqlite3* db = nullptr;
    QHash<QString, std::shared_ptr<const paradox::Table>> loaded; // by lower-case name

    ~FolderDb() {
        if (db)
            sqlite3_close(db);
    }

    void exec(const QString& sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            QString text = QString::fromUtf8(msg ? msg : "unknown error");
            sqlite3_free(msg);
            throw Error(text);
        }
    }

    void load(const QString& key, const std::shared_ptr<const paradox::Table>& table) {
        auto it = loaded.find(key);
        if (it != loaded.end() && it.value() == table)
            return;
        const QString name = quoteIdent(key);
        exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
        loaded.remove(key);
        QStringList columns;
        QStringList marks;
        for (const auto& f : table->fields) {
            const char* type = f.kind == paradox::FieldKind::Text      ? "TEXT"
                               : f.kind == paradox::FieldKind::Integer ? "INTEGER"
                               : f.kind == paradox::FieldKind::Real    ? "REAL"
                                                                       : "BLOB";
            columns << quoteIdent(f.name) + QLatin1Char(' ') + QLatin1String(type);
            marks << QStringLiteral("?");
        }
        try {
            exec(QStringLiteral("CREATE TABLE %1 (%2)")
                     .arg(name, columns.join(QLatin1String(", "))));
        } catch (const Error& e) {
            throw Error(QStringLiteral("Table \"%1\" cannot be used: %2")
                            .arg(QFileInfo(table->path).fileName(), e.message()));
        }
        exec(QStringLiteral("BEGIN"));
        try {
            fill(key, name, table, marks);
        } catch (...) {
            // A transaction left open would make every later load of this folder fail.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        exec(QStringLiteral("COMMIT"));
        loaded.insert(key, table);
    }

    void fill(const QString& key, const QString& name,
              const std::shared_ptr<const paradox::Table>& table, const QStringList& marks) {
        sqlite3_stmt* st = nullptr;
        const QByteArray insert = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                      .arg(name, marks.join(QLatin1Char(',')))
                                      .toUtf8();
        if (sqlite3_prepare_v2(db, insert.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw sqliteError(db, QStringLiteral("Table \"%1\" cannot be loaded").arg(key));
        for (const auto& row : table->rows) {
            for (int c = 0; c < int(row.size()); ++c) {
                const QVariant& v = row[size_t(c)];
                switch (v.typeId()) {
                case QMetaType::LongLong:
                    sqlite3_bind_int64(st, c + 1, v.toLongLong());
                    break;
                case QMetaType::Double:
                    sqlite3_bind_double(st, c + 1, v.toDouble());
                    break;
                case QMetaType::QString: {
                    QByteArray u = v.toString().toUtf8();
                    sqlite3_bind_text(st, c + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                    break;
                }
                case QMetaType::QByteArray: {
                    QByteArray b = v.toByteArray();
                    sqlite3_bind_blob(st, c + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                    break;
                }
                default:
                    sqlite3_bind_null(st, c + 1);
                }
            }
            if (sqlite3_step(st) != SQLITE_DONE) {
                Error e = sqliteError(db, QStringLiteral("Table \"%1\" cannot be loaded").arg(key));
                sqlite3_finalize(st);
                throw e;
            }
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        // The listings open one statement per category, each selecting the rows of one link
        // value: without an index on the link fields every opening scans the whole table.
        // Index names hold a colon, which no table name (a file name) may: they never clash with
        // a table or with another table's index.
        for (int c = 0; c < int(table->fields.size()); ++c) {
            const auto& f = table->fields[size_t(c)];
            if (f.kind != paradox::FieldKind::Integer && f.kind != paradox::FieldKind::Real)
                continue;
            exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                     .arg(quoteIdent(key + QLatin1Char(':') + QString::number(c)), name,
                          quoteIdent(f.name)));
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
    if (sqlite3_open_v2(":memory:", &f.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        dbs.pop_front();
        throw Error(QStringLiteral("The query engine cannot start."));
    }
    sqlite3_create_collation(f.db, "KV_NOCASE", SQLITE_UTF8, nullptr, nocaseCompare);
    sqlite3_create_function(f.db, "kv_truth", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            truthFunction, nullptr, nullptr);
    return f;
}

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
    for (const QString& name : referencedTables(statement)) {
        const QString key = stripDb(name).toLower();
        auto table = paradox::readTableCached(tableFile(absFolder, name));
        fdb.load(key, table);
        for (const auto& f : table->fields)
            if (f.kind == paradox::FieldKind::Text)
                textFields << f.name;
    }
    const QString sql = translate(statement, textFields);
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(fdb.db, utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK)
        throw sqliteError(
            fdb.db,
            QStringLiteral("The statement \"%1\" cannot be run").arg(statement.simplified()));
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
    auto result = std::make_shared<detail::ResultSet>();
    result->source = statement.simplified();
    const int columns = sqlite3_column_count(st);
    for (int c = 0; c < columns; ++c)
        result->columns << QString::fromUtf8(sqlite3_column_name(st, c));
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throw sqliteError(
                fdb.db, QStringLiteral("The statement \"%1\" failed").arg(statement.simplified()));
        std::vector<QVariant> row;
        row.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(qlonglong(sqlite3_column_int64(st, c)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(st, c));
                break;
            case SQLITE_TEXT:
                row.emplace_back(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                      sqlite3_column_bytes(st, c)));
                break;
            case SQLITE_BLOB:
                row.emplace_back(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                            sqlite3_column_bytes(st, c)));
                break;
            default:
                row.emplace_back();
            }
        }
        result->ownRows.push_back(std::move(row));
    }
    return result;
}

} // namespace kv::sql
