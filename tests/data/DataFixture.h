#pragma once
// A demo data folder made once per test program, and helpers to read query results.

#include "Dataset.h"
#include "DemoData.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kvdata {

// Pictures are drawn with QImage; a GUI application gives it its image plugins offscreen.
inline void ensureApp() {
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_data";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// The maker's folder with only its fixed cases (11 products), shared by the read-only tests.
inline QString demoFolder() {
    static QTemporaryDir dir;
    static const QString path = [] {
        ensureApp();
        kv::demo::Options o;
        o.products = 11;
        kv::demo::MakeDataFolder(dir.path(), o);
        return dir.path();
    }();
    return path;
}

inline QString projectFolder(const QString& shortName = QStringLiteral("HARBOUR")) {
    return demoFolder() + QStringLiteral("/Projects/") + shortName;
}

// A copy of a project's tables that a test may change.
inline QString copyProject(const QTemporaryDir& into) {
    QDir src(projectFolder());
    for (const QString& f : src.entryList({QStringLiteral("*.db")}, QDir::Files))
        QFile::copy(src.filePath(f), into.filePath(f));
    return into.path();
}

// One column of every row, in order, the way the window code loops: count once, then Next.
inline QStringList column(kv::TQuery& q, const QString& field) {
    QStringList out;
    const int n = q.RecordCount();
    q.First();
    for (int i = 0; i < n; ++i) {
        out << q.FieldByName(field).AsString();
        q.Next();
    }
    return out;
}

inline QStringList openColumn(const QString& folder, const QStringList& sql, const QString& field) {
    kv::TQuery q;
    q.DatabaseName = folder;
    for (const QString& line : sql)
        q.SQL.Add(line);
    q.Open();
    return column(q, field);
}

} // namespace kvdata
