#include "DemoData.h"

#include "KvError.h"
#include "ParadoxFile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStringEncoder>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <paradox.h>
}

namespace kv::demo {

namespace {

QString join(const QString& a, const QString& b) {
    return QDir::cleanPath(a + QLatin1Char('/') + b);
}

QByteArray cp1252(const QString& text) {
    QStringEncoder enc("windows-1252");
    QByteArray out = enc.encode(text);
    if (enc.hasError())
        throw kv::Error(QStringLiteral("\"%1\" cannot be written in code page 1252.").arg(text));
    return out;
}

void ensureDir(const QString& path) {
    if (!QDir().mkpath(path))
        throw kv::Error(QStringLiteral("The folder \"%1\" cannot be created.")
                            .arg(QDir::toNativeSeparators(path)));
}

// A small picture whose colour follows its name, so two copies of one name look alike.
void writePicture(const QString& path, int size, bool overwrite) {
    if (!overwrite && QFileInfo::exists(path))
        return;
    const QString name = QFileInfo(path).fileName();
    const uint h = qHash(name.toLower());
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv(int(h % 360), 120 + int(h % 100), 200));
    {
        QPainter p(&img);
        p.setPen(Qt::black);
        p.drawRect(0, 0, size - 1, size - 1);
        p.drawLine(0, 0, size - 1, size - 1);
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    const char* format = suffix == QLatin1String("png")   ? "PNG"
                         : suffix == QLatin1String("bmp") ? "BMP"
                                                          : "JPG";
    if (!img.save(path, format))
        throw kv::Error(QStringLiteral("The picture \"%1\" cannot be written.")
                            .arg(QDir::toNativeSeparators(path)));
}

// Drawings and PDF files are not pictures; a few bytes stand for them.
void writeDocument(const QString& path, bool overwrite) {
    if (!overwrite && QFileInfo::exists(path))
        return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write("demo drawing " + QFileInfo(path).fileName().toUtf8() + "\n") < 0)
        throw kv::Error(QStringLiteral("The file \"%1\" cannot be written.")
                            .arg(QDir::toNativeSeparators(path)));
}

void writeFile(const QString& path, int size, bool overwrite) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("png") ||
        suffix == QLatin1String("bmp") || suffix == QLatin1String("jpeg"))
        writePicture(path, size, overwrite);
    else
        writeDocument(path, overwrite);
}

QVariant blank() {
    return QVariant();
}

} // namespace

void WriteParadoxTable(const QString& filePath, const QList<FieldSpec>& fields,
                       const QList<QVariantList>& rows) {
    static std::once_flag boot;
    std::call_once(boot, [] { PX_boot(); });
    pxdoc_t* doc = PX_new();
    if (!doc)
        throw kv::Error(QStringLiteral("Out of memory writing \"%1\".").arg(filePath));
    // pxlib takes ownership of the field array and frees it on PX_delete.
    auto* pf = static_cast<pxfield_t*>(
        doc->malloc(doc, sizeof(pxfield_t) * size_t(fields.size()), "field definitions"));
    int recordSize = 0;
    QList<int> offsets;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldSpec& f = fields[i];
        const QByteArray name = f.name.toLatin1();
        pf[i].px_fname = PX_strdup(doc, name.constData());
        pf[i].px_fdc = 0;
        switch (f.type) {
        case 'A':
            pf[i].px_ftype = pxfAlpha;
            pf[i].px_flen = f.size;
            break;
        case 'I':
            pf[i].px_ftype = pxfLong;
            pf[i].px_flen = 4;
            break;
        case 'S':
            pf[i].px_ftype = pxfShort;
            pf[i].px_flen = 2;
            break;
        case 'N':
            pf[i].px_ftype = pxfNumber;
            pf[i].px_flen = 8;
            break;
        default:
            PX_delete(doc);
            throw kv::Error(QStringLiteral("Unknown field type '%1'.").arg(QLatin1Char(f.type)));
        }
        offsets << recordSize;
        recordSize += pf[i].px_flen;
    }
    // The header comes from pxlib, written for an empty table; the data blocks are written here.
    // pxlib's own record writer searches the block chain from its start for every record, which
    // makes large tables (the benchmarks' 100,000 rows) take minutes.
    FILE* fp = kv::paradox::openFile(filePath, "w+b");
    if (!fp) {
        PX_delete(doc);
        throw kv::Error(QStringLiteral("The table \"%1\" cannot be created.")
                            .arg(QDir::toNativeSeparators(filePath)));
    }
    if (PX_create_fp(doc, pf, int(fields.size()), fp, pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        fclose(fp);
        throw kv::Error(QStringLiteral("The table \"%1\" cannot be created.")
                            .arg(QDir::toNativeSeparators(filePath)));
    }
    PX_set_tablename(doc, QFileInfo(filePath).completeBaseName().toLatin1().constData());
    PX_set_value(doc, "codepage", 1252);
    const int headerSize = doc->px_head->px_headersize;
    const int blockSize = doc->px_head->px_maxtablesize * 0x400;
    PX_close(doc);
    PX_delete(doc);

    QByteArray records;
    records.reserve(rows.size() * recordSize);
    std::vector<char> data(size_t(recordSize) + 8);
    for (const QVariantList& row : rows) {
        std::fill(data.begin(), data.end(), 0);
        for (int i = 0; i < fields.size() && i < row.size(); ++i) {
            const QVariant& v = row[i];
            if (!v.isValid())
                continue; // all zero bytes: a blank field
            char* p = data.data() + offsets[i];
            switch (fields[i].type) {
            case 'A': {
                const QByteArray b = cp1252(v.toString());
                if (b.size() > fields[i].size) {
                    fclose(fp);
                    throw kv::Error(QStringLiteral("\"%1\" does not fit field %2.")
                                        .arg(v.toString(), fields[i].name));
                }
                memcpy(p, b.constData(), size_t(b.size()));
                break;
            }
            case 'I':
            case 'S': {
                // Big-endian with the sign bit flipped, so that the bytes sort as the numbers.
                const int bytes = fields[i].type == 'I' ? 4 : 2;
                quint64 u = quint64(qint64(v.toInt())) ^ (quint64(1) << (bytes * 8 - 1));
                for (int k = bytes - 1; k >= 0; --k, u >>= 8)
                    p[k] = char(u & 0xff);
                break;
            }
            case 'N': {
                double d = v.toDouble();
                quint64 u;
                memcpy(&u, &d, 8);
                if (d >= 0 && !std::signbit(d))
                    u |= quint64(1) << 63;
                else
                    u = ~u;
                for (int k = 7; k >= 0; --k, u >>= 8)
                    p[k] = char(u & 0xff);
                break;
            }
            }
        }
        records.append(data.data(), recordSize);
    }

    const int perBlock = (blockSize - 6) / recordSize;
    const int count = int(rows.size());
    const int blocks = count == 0 ? 0 : (count + perBlock - 1) / perBlock;
    if (blocks > 0xFFFF) {
        fclose(fp);
        throw kv::Error(QStringLiteral("Too many rows for one table: %1.").arg(count));
    }
    auto put16 = [](char* p, int v) {
        p[0] = char(v & 0xff);
        p[1] = char((v >> 8) & 0xff);
    };
    bool ok = fseek(fp, headerSize, SEEK_SET) == 0;
    std::vector<char> block(static_cast<size_t>(blockSize), 0);
    for (int b = 0; b < blocks && ok; ++b) {
        std::fill(block.begin(), block.end(), 0);
        const int first = b * perBlock;
        const int n = qMin(perBlock, count - first);
        put16(block.data(), b + 1 < blocks ? b + 2 : 0); // next block
        put16(block.data() + 2, b);                      // previous block
        put16(block.data() + 4, (n - 1) * recordSize);   // bytes after the first record
        memcpy(block.data() + 6, records.constData() + qsizetype(first) * recordSize,
               size_t(n) * size_t(recordSize));
        ok = fwrite(block.data(), 1, block.size(), fp) == block.size();
    }
    char head[0x3C];
    ok = ok && fseek(fp, 0, SEEK_SET) == 0 && fread(head, 1, sizeof head, fp) == sizeof head;
    if (ok) {
        const quint32 n = quint32(count);
        head[0x06] = char(n & 0xff);
        head[0x07] = char((n >> 8) & 0xff);
        head[0x08] = char((n >> 16) & 0xff);
        head[0x09] = char((n >> 24) & 0xff);
        put16(head + 0x0A, blocks);         // next block to use
        put16(head + 0x0C, blocks);         // blocks in the file
        put16(head + 0x0E, blocks ? 1 : 0); // first block
        put16(head + 0x10, blocks);         // last block
        put16(head + 0x3A, blocks);         // blocks allocated
        ok = fseek(fp, 0, SEEK_SET) == 0 && fwrite(head, 1, sizeof head, fp) == sizeof head;
    }
    ok = (fclose(fp) == 0) && ok;
    if (!ok)
        throw kv::Error(QStringLiteral("Writing the table \"%1\" failed.")
                            .arg(QDir::toNativeSeparators(filePath)));
}

namespace {

// The tables and files of one project. The set of names shows every case the sweeper meets:
// pictures in the project only, in Shared only, in both, in neither, names differing only in
// letter case, a name with a single quote, blank names, orphans and text with accents.
void writeProject(const QString& folder, int index, const Options& o) {
    const QString g = join(folder, QStringLiteral("Graphics"));
    const QString gl = join(g, QStringLiteral("Logos"));
    const QString gm = join(g, QStringLiteral("Materials"));
    const QString pr = join(folder, QStringLiteral("PlanRoom"));
    for (const QString& d : {g, gl, gm, pr})
        ensureDir(d);

    WriteParadoxTable(join(folder, QStringLiteral("Prod_lib.db")),
                      {{QStringLiteral("Link_Lib"), 'I'},
                       {QStringLiteral("Lib_Level"), 'S'},
                       {QStringLiteral("Name"), 'A', 40}},
                      {{1, 5, QStringLiteral("Doors")},
                       {2, 5, QStringLiteral("windows & glazing")},
                       {3, 6, QStringLiteral("Finishes")},
                       {4, 6, QStringLiteral("Flooring")},
                       {5, 7, QStringLiteral("Archive level seven")}});
    WriteParadoxTable(join(folder, QStringLiteral("Prod_cat.db")),
                      {{QStringLiteral("Link_Cat"), 'I'},
                       {QStringLiteral("Link_lib"), 'I'},
                       {QStringLiteral("Name"), 'A', 40}},
                      {{10, 1, QStringLiteral("Internal Doors")},
                       {11, 1, QStringLiteral("external doors")},
                       {20, 2, QStringLiteral("Casements")},
                       {30, 3, QStringLiteral("Paint")},
                       {31, 3, QStringLiteral("Tiles")},
                       {40, 4, QStringLiteral("Timber floors")},
                       {50, 5, QStringLiteral("Old stock")}});

    // Products: the fixed cases first, then generated rows up to the size asked for.
    QList<QVariantList> products = {
        {1, 10, QStringLiteral("Panel door oak"), QStringLiteral("door01.jpg")},
        {2, 10, QStringLiteral("Flush door"), QStringLiteral("Door02.JPG")}, // file door02.jpg
        {3, 11, QStringLiteral("Porte d'entrée chêne"), QStringLiteral("bird's eye.png")},
        {4, 11, QStringLiteral("Stable door"), QStringLiteral("missing-door.jpg")},
        {5, 20, QStringLiteral("Sash window"), QStringLiteral("shared-handle.jpg")},
        {6, 20, QStringLiteral("Casement window"), QStringLiteral("dup-frame.jpg")},
        {7, 20, QStringLiteral("Bay window"), blank()},
        {8, 10, QStringLiteral("Panel door oak"), QStringLiteral("door01.jpg")}, // same pair
        {9, 11, QStringLiteral("Garden door"), QStringLiteral("door01.jpg")},    // same picture
        {10, 50, QStringLiteral("Old stock door"), QStringLiteral("door03.bmp")},
        {11, 10, QStringLiteral("Zoë's café door"), QStringLiteral("Café Door.png")},
    };
    const int cats[] = {10, 11, 20};
    for (int i = int(products.size()); i < o.products; ++i) {
        const int id = i + 1;
        products.append(
            {id, cats[i % 3], QStringLiteral("Product %1 of project %2").arg(id).arg(index),
             i % 7 == 0
                 ? blank()
                 : QVariant(QStringLiteral("prod-%1.jpg").arg(id, 6, 10, QLatin1Char('0')))});
    }
    WriteParadoxTable(join(folder, QStringLiteral("Product.db")),
                      {{QStringLiteral("Link_prod"), 'I'},
                       {QStringLiteral("Link_cat"), 'I'},
                       {QStringLiteral("Desct"), 'A', 60},
                       {QStringLiteral("SectionName"), 'A', 60}},
                      products);

    WriteParadoxTable(
        join(folder, QStringLiteral("Material.db")),
        {{QStringLiteral("Link_cat"), 'I'},
         {QStringLiteral("Desct"), 'A', 60},
         {QStringLiteral("MatImage1"), 'A', 40},
         {QStringLiteral("MatImage2"), 'A', 40}},
        {{30, QStringLiteral("White emulsion"), QStringLiteral("white.jpg"),
          QStringLiteral("White-Detail.jpg")},
         {30, QStringLiteral("Crème gloss"), blank(), QStringLiteral("o'brien tile.jpg")},
         {31, QStringLiteral("Slate tile"), QStringLiteral("shared-oak.jpg"), blank()},
         {31, QStringLiteral("Stone tile"), QStringLiteral("dup-stone.jpg"),
          QStringLiteral("missing-stone.jpg")},
         {40, QStringLiteral("Plain board"), blank(), blank()}});

    WriteParadoxTable(
        join(folder, QStringLiteral("Cl_Type.db")),
        {{QStringLiteral("LinkClientType"), 'I'}, {QStringLiteral("ClientTypeDesc"), 'A', 40}},
        {{1, QStringLiteral("Architects")},
         {2, QStringLiteral("builders")},
         {3, QStringLiteral("Private clients")}});
    WriteParadoxTable(join(folder, QStringLiteral("Client.db")),
                      {{QStringLiteral("LinkClientType"), 'I'},
                       {QStringLiteral("Name"), 'A', 40},
                       {QStringLiteral("LogoImage"), 'A', 40}},
                      {{1, QStringLiteral("Archer & Co"), QStringLiteral("archer.png")},
                       {1, QStringLiteral("Böhm Architekten"), QStringLiteral("BOHM.PNG")},
                       {2, QStringLiteral("Builders Ltd"), QStringLiteral("shared-logo.png")},
                       {2, QStringLiteral("O'Neill Build"), QStringLiteral("dup-logo.png")},
                       {3, QStringLiteral("Mr Smith"), QStringLiteral("missing-logo.png")},
                       {3, QStringLiteral("Ms Jones"), blank()}});

    WriteParadoxTable(join(folder, QStringLiteral("Plan_Cat.db")),
                      {{QStringLiteral("Link_PlanCat"), 'I'},
                       {QStringLiteral("Class"), 'A', 1},
                       {QStringLiteral("Name"), 'A', 40}},
                      {{1, QStringLiteral("D"), QStringLiteral("Ground floor")},
                       {2, QStringLiteral("D"), QStringLiteral("elevations")},
                       {3, QStringLiteral("P"), QStringLiteral("Specifications")},
                       {4, QStringLiteral("X"), QStringLiteral("Superseded")}});
    WriteParadoxTable(
        join(folder, QStringLiteral("PlanRoom.db")),
        {{QStringLiteral("Link_PlanCat"), 'I'},
         {QStringLiteral("TabCaption"), 'A', 40},
         {QStringLiteral("DrwName"), 'A', 40},
         {QStringLiteral("DrwExt"), 'A', 5}},
        {{1, QStringLiteral("Ground floor plan"), QStringLiteral("gf-plan"), QStringLiteral("dwg")},
         {1, QStringLiteral("Façade detail"), QStringLiteral("FACADE"), QStringLiteral("DWG")},
         {2, QStringLiteral("North elevation"), QStringLiteral("north"), QStringLiteral("dwg")},
         {2, QStringLiteral("South elevation"), QStringLiteral("shared-plan"),
          QStringLiteral("dwg")},
         {3, QStringLiteral("Door schedule"), QStringLiteral("schedule"), QStringLiteral("pdf")},
         {3, QStringLiteral("Blank drawing"), blank(), blank()},
         {4, QStringLiteral("Old plan"), QStringLiteral("old"), QStringLiteral("dwg")}});

    const int s = o.pictureSize;
    const bool ow = o.overwrite;
    for (const char* n : {"door01.jpg", "door02.jpg", "bird's eye.png", "dup-frame.jpg",
                          "door03.bmp", "Café Door.png", "orphan-old.jpg", "Orphan Sketch.png"})
        writeFile(join(g, QString::fromUtf8(n)), s, ow);
    for (const char* n : {"archer.png", "bohm.png", "dup-logo.png", "orphan-logo.png"})
        writeFile(join(gl, QString::fromUtf8(n)), s, ow);
    for (const char* n :
         {"white.jpg", "white-detail.jpg", "o'brien tile.jpg", "dup-stone.jpg", "orphan-tile.jpg"})
        writeFile(join(gm, QString::fromUtf8(n)), s, ow);
    for (const char* n :
         {"gf-plan.dwg", "facade.dwg", "schedule.pdf", "old.dwg", "orphan-plan.dwg"})
        writeFile(join(pr, QString::fromUtf8(n)), s, ow);
    // Pictures of the generated products: every other one is present.
    for (int i = 11; i < o.products && i < 11 + 2 * o.pictureFiles; i += 2)
        writeFile(join(g, QStringLiteral("prod-%1.jpg").arg(i + 1, 6, 10, QLatin1Char('0'))), s,
                  ow);
    for (int i = 0; i < o.pictureFiles; ++i)
        writeFile(
            join(g, QStringLiteral("extra-orphan-%1.png").arg(i + 1, 5, 10, QLatin1Char('0'))), s,
            ow);
}

} // namespace

Summary MakeDataFolder(const QString& path, const Options& o) {
    if (path.isEmpty())
        throw kv::Error(QStringLiteral("No data folder given."));
    const QString system = join(path, QStringLiteral("System"));
    const QString projects = join(path, QStringLiteral("Projects"));
    const QString shared = join(path, QStringLiteral("Shared"));
    if (!o.overwrite && (QFileInfo::exists(join(system, QStringLiteral("ProjName.db"))) ||
                         QFileInfo::exists(projects)))
        throw kv::Error(QStringLiteral("The folder \"%1\" already holds data; it is left as it "
                                       "is.")
                            .arg(QDir::toNativeSeparators(path)));
    for (const QString& d : {system, projects, shared, join(shared, QStringLiteral("Logos")),
                             join(shared, QStringLiteral("Materials"))})
        ensureDir(d);

    Summary summary;
    const QStringList longNames = {QStringLiteral("Harbour View Offices"),
                                   QStringLiteral("Maison Zoë Café"),
                                   QStringLiteral("riverside school")};
    const QStringList shortNames = {QStringLiteral("HARBOUR"), QStringLiteral("CAFE"),
                                    QStringLiteral("RIVER")};
    QList<QVariantList> rows;
    for (int i = 0; i < o.projects; ++i) {
        const QString longName =
            i < longNames.size() ? longNames[i] : QStringLiteral("Project %1").arg(i + 1);
        const QString shortName =
            i < shortNames.size() ? shortNames[i] : QStringLiteral("PROJ%1").arg(i + 1);
        // Reserved flags: 0, blank (not reserved either), then 0 again.
        rows.append({longName, shortName, i == 1 ? blank() : QVariant(0)});
        summary.longNames << longName;
        summary.shortNames << shortName;
        writeProject(join(projects, shortName), i + 1, o);
    }
    if (o.reservedLibrary) {
        summary.reservedLongName = QStringLiteral("Master Library");
        rows.append({summary.reservedLongName, QStringLiteral("MASTER"), 1});
        Options lib = o;
        lib.products = qMin(o.products, 20);
        lib.pictureFiles = 0;
        writeProject(join(projects, QStringLiteral("MASTER")), 0, lib);
    }
    WriteParadoxTable(join(system, QStringLiteral("ProjName.db")),
                      {{QStringLiteral("LongName"), 'A', 60},
                       {QStringLiteral("ShortName"), 'A', 20},
                       {QStringLiteral("ReservedLibrary"), 'S'}},
                      rows);

    const int s = o.pictureSize;
    for (const char* n : {"shared-handle.jpg", "dup-frame.jpg", "shared-plan.dwg", "common.jpg"})
        writeFile(join(shared, QString::fromUtf8(n)), s, false);
    for (const char* n : {"shared-logo.png", "dup-logo.png"})
        writeFile(join(shared, QStringLiteral("Logos/") + QString::fromUtf8(n)), s, false);
    for (const char* n : {"shared-oak.jpg", "dup-stone.jpg"})
        writeFile(join(shared, QStringLiteral("Materials/") + QString::fromUtf8(n)), s, false);
    return summary;
}

} // namespace kv::demo
