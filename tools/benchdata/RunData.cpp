#include "RunData.h"

#include "DemoData.h"
#include "KvError.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace kv::bench {

namespace {

void ensureDir(const QString& path) {
    if (!QDir().mkpath(path))
        throw kv::Error(QStringLiteral("The folder \"%1\" cannot be created.").arg(path));
}

// A few bytes that differ per file; the sweeper never looks inside a picture.
void writeSmallFile(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    FILE* f = std::fopen(local.constData(), "wb");
    if (!f)
        throw kv::Error(QStringLiteral("The file \"%1\" cannot be written.").arg(path));
    const QByteArray body = local.right(24);
    const bool ok = std::fwrite(body.constData(), 1, size_t(body.size()), f) == size_t(body.size());
    if (std::fclose(f) != 0 || !ok)
        throw kv::Error(QStringLiteral("The file \"%1\" cannot be written.").arg(path));
}

QString productPicture(int i) {
    return QStringLiteral("p%1.jpg").arg(i, 7, 10, QLatin1Char('0'));
}

} // namespace

// Product i, by i % 10: 0 no picture; 1 to 4 in Graphics only; 5 and 6 in Graphics and Shared
// (duplicates); 7 and 8 in Shared only; 9 nowhere. Graphics holds one orphan per ten rows.
RunDataSummary MakeRunDataFolder(const QString& path, const RunDataOptions& o) {
    const QString system = path + QStringLiteral("/System");
    const QString shared = path + QStringLiteral("/Shared");
    RunDataSummary summary;
    summary.longName = QStringLiteral("Bench project");
    summary.shortName = QStringLiteral("BENCH");
    const QString project = path + QStringLiteral("/Projects/") + summary.shortName;
    const QString graphics = project + QStringLiteral("/Graphics");
    for (const QString& d :
         {system, shared, shared + QStringLiteral("/Logos"), shared + QStringLiteral("/Materials"),
          graphics + QStringLiteral("/Logos"), graphics + QStringLiteral("/Materials"),
          project + QStringLiteral("/PlanRoom")})
        ensureDir(d);

    using kv::demo::WriteParadoxTable;
    WriteParadoxTable(system + QStringLiteral("/ProjName.db"),
                      {{QStringLiteral("LongName"), 'A', 60},
                       {QStringLiteral("ShortName"), 'A', 20},
                       {QStringLiteral("ReservedLibrary"), 'S'}},
                      {{summary.longName, summary.shortName, 0}});

    // Ten product libraries of ten categories, and one material library.
    QList<QVariantList> libs, cats;
    for (int l = 0; l < 10; ++l) {
        libs.append({l + 1, 5, QStringLiteral("Library %1").arg(l + 1)});
        for (int c = 0; c < 10; ++c)
            cats.append(
                {l * 10 + c + 1, l + 1, QStringLiteral("Category %1-%2").arg(l + 1).arg(c)});
    }
    libs.append({11, 6, QStringLiteral("Finishes")});
    cats.append({101, 11, QStringLiteral("Paint")});
    WriteParadoxTable(project + QStringLiteral("/Prod_lib.db"),
                      {{QStringLiteral("Link_Lib"), 'I'},
                       {QStringLiteral("Lib_Level"), 'S'},
                       {QStringLiteral("Name"), 'A', 40}},
                      libs);
    WriteParadoxTable(project + QStringLiteral("/Prod_cat.db"),
                      {{QStringLiteral("Link_Cat"), 'I'},
                       {QStringLiteral("Link_lib"), 'I'},
                       {QStringLiteral("Name"), 'A', 40}},
                      cats);

    QList<QVariantList> products;
    products.reserve(o.products);
    for (int i = 0; i < o.products; ++i)
        products.append({i + 1, i % 100 + 1, QStringLiteral("Product %1").arg(i + 1),
                         i % 10 == 0 ? QVariant() : QVariant(productPicture(i))});
    // Narrow text fields keep a million rows within the table's block limit.
    WriteParadoxTable(project + QStringLiteral("/Product.db"),
                      {{QStringLiteral("Link_prod"), 'I'},
                       {QStringLiteral("Link_cat"), 'I'},
                       {QStringLiteral("Desct"), 'A', 30},
                       {QStringLiteral("SectionName"), 'A', 30}},
                      products);
    products.clear();

    QList<QVariantList> materials, clients, plans;
    for (int i = 0; i < 100; ++i) {
        materials.append({101, QStringLiteral("Material %1").arg(i),
                          QStringLiteral("m%1.jpg").arg(i), QVariant()});
        clients.append({1, QStringLiteral("Client %1").arg(i), QStringLiteral("c%1.png").arg(i)});
        plans.append({1, QStringLiteral("Drawing %1").arg(i), QStringLiteral("d%1").arg(i),
                      QStringLiteral("dwg")});
    }
    WriteParadoxTable(project + QStringLiteral("/Material.db"),
                      {{QStringLiteral("Link_cat"), 'I'},
                       {QStringLiteral("Desct"), 'A', 40},
                       {QStringLiteral("MatImage1"), 'A', 40},
                       {QStringLiteral("MatImage2"), 'A', 40}},
                      materials);
    WriteParadoxTable(
        project + QStringLiteral("/Cl_Type.db"),
        {{QStringLiteral("LinkClientType"), 'I'}, {QStringLiteral("ClientTypeDesc"), 'A', 40}},
        {{1, QStringLiteral("Builders")}});
    WriteParadoxTable(project + QStringLiteral("/Client.db"),
                      {{QStringLiteral("LinkClientType"), 'I'},
                       {QStringLiteral("Name"), 'A', 40},
                       {QStringLiteral("LogoImage"), 'A', 40}},
                      clients);
    WriteParadoxTable(project + QStringLiteral("/Plan_Cat.db"),
                      {{QStringLiteral("Link_PlanCat"), 'I'},
                       {QStringLiteral("Class"), 'A', 1},
                       {QStringLiteral("Name"), 'A', 40}},
                      {{1, QStringLiteral("D"), QStringLiteral("Plans")}});
    WriteParadoxTable(project + QStringLiteral("/PlanRoom.db"),
                      {{QStringLiteral("Link_PlanCat"), 'I'},
                       {QStringLiteral("TabCaption"), 'A', 40},
                       {QStringLiteral("DrwName"), 'A', 40},
                       {QStringLiteral("DrwExt"), 'A', 5}},
                      plans);

    for (int i = 0; i < o.products; ++i) {
        const int kind = i % 10;
        if (kind >= 1 && kind <= 6) {
            writeSmallFile(graphics + QLatin1Char('/') + productPicture(i));
            ++summary.graphicsFiles;
        }
        if (kind >= 5 && kind <= 8) {
            writeSmallFile(shared + QLatin1Char('/') + productPicture(i));
            ++summary.sharedFiles;
        }
        if (kind == 0) {
            writeSmallFile(graphics +
                           QStringLiteral("/orphan%1.jpg").arg(i, 7, 10, QLatin1Char('0')));
            ++summary.graphicsFiles;
        }
    }
    for (int i = 0; summary.sharedFiles < o.sharedFiles; ++i, ++summary.sharedFiles)
        writeSmallFile(shared + QStringLiteral("/common%1.jpg").arg(i, 7, 10, QLatin1Char('0')));
    for (int i = 0; i < 100; i += 2) {
        writeSmallFile(graphics + QStringLiteral("/Materials/m%1.jpg").arg(i));
        writeSmallFile(graphics + QStringLiteral("/Logos/c%1.png").arg(i));
        writeSmallFile(project + QStringLiteral("/PlanRoom/d%1.dwg").arg(i));
    }
    return summary;
}

} // namespace kv::bench
