// The key look-up and the one write of the sweeper: FindKey, Edit, field assignment, Post.

#include "DataFixture.h"
#include "KvError.h"
#include "OtherUserProcess.h"
#include "ParadoxFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace kvdata;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct ProductTable {
    QTemporaryDir dir;
    QString folder = copyProject(dir);
    QString file = dir.filePath(QStringLiteral("Product.db"));
    kv::TTable table;
    ProductTable() {
        table.DatabaseName = folder;
        table.TableName = QStringLiteral("Product.db");
        table.IndexName = QStringLiteral("Product");
        table.Open();
    }
};

// The byte range of one field of the row with the given key.
QPair<qint64, int> fieldBytes(const QString& file, int key, const QString& field) {
    auto t = kv::paradox::readTable(file);
    const int k = t->fieldIndex(QStringLiteral("Link_prod"));
    const int f = t->fieldIndex(field);
    for (size_t r = 0; r < t->rows.size(); ++r)
        if (t->rows[r][size_t(k)].toInt() == key)
            return {t->recordOffsets[r] + t->fields[size_t(f)].offset, t->fields[size_t(f)].size};
    return {-1, 0};
}

TEST(Table, PostChangesOnlyThatFieldsBytes) {
    ProductTable p;
    const QByteArray before = readAll(p.file);
    ASSERT_TRUE(p.table.FindKey({3}));
    EXPECT_EQ(p.table.FieldByName(QStringLiteral("Desct")).AsString(),
              QStringLiteral("Porte d'entrée chêne"));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString =
        QStringLiteral("DRS-ÉXT-1234.jpg");
    EXPECT_EQ(p.table.FieldByName(QStringLiteral("sectionname")).AsString(),
              QStringLiteral("DRS-ÉXT-1234.jpg"));
    p.table.Post();
    const QByteArray after = readAll(p.file);
    ASSERT_EQ(before.size(), after.size());
    const auto range = fieldBytes(p.file, 3, QStringLiteral("SectionName"));
    ASSERT_GE(range.first, 0);
    for (int i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            EXPECT_TRUE(i >= range.first && i < range.first + range.second) << "byte " << i;
    // The field holds the code page's bytes, padded with NULs.
    QByteArray field = after.mid(int(range.first), range.second);
    EXPECT_EQ(field.left(16), QByteArray("DRS-\xC9XT-1234.jpg", 16));
    EXPECT_EQ(field.mid(16), QByteArray(range.second - 16, '\0'));
    // The table and a query both see the new name.
    EXPECT_EQ(p.table.FieldByName(QStringLiteral("SectionName")).AsString(),
              QStringLiteral("DRS-ÉXT-1234.jpg"));
    EXPECT_EQ(openColumn(p.folder, {QStringLiteral("SELECT * FROM Product WHERE Link_prod=3")},
                         QStringLiteral("SectionName")),
              QStringList({"DRS-ÉXT-1234.jpg"}));
}

TEST(Table, FindKeyMissesAndKeepsTheRow) {
    ProductTable p;
    ASSERT_TRUE(p.table.FindKey({9}));
    EXPECT_FALSE(p.table.FindKey({999}));
    EXPECT_EQ(p.table.FieldByName(QStringLiteral("Link_prod")).AsInteger(), 9);
    EXPECT_TRUE(p.table.FindKey({qlonglong(1)}));
    EXPECT_EQ(p.table.FieldByName(QStringLiteral("Desct")).AsString(),
              QStringLiteral("Panel door oak"));
}

TEST(Table, ShorterTextClearsTheRestAndEmptyTextBlanksTheField) {
    ProductTable p;
    ASSERT_TRUE(p.table.FindKey({3}));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("b.png");
    p.table.Post();
    ASSERT_TRUE(p.table.FindKey({4}));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = QString();
    p.table.Post();
    auto t = kv::paradox::readTable(p.file);
    EXPECT_EQ(t->rows[2][3].toString(), QStringLiteral("b.png"));
    EXPECT_FALSE(t->rows[3][3].isValid());
}

struct RefusedCase {
    const char* name;
    QString text;
    const char* mentions;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}
class RefusedText : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedText, LeavesTheFileAsItWas) {
    ProductTable p;
    const QByteArray before = readAll(p.file);
    ASSERT_TRUE(p.table.FindKey({1}));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = GetParam().text;
    try {
        p.table.Post();
        FAIL() << "posted";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().mentions))) << e.what();
    }
    EXPECT_EQ(readAll(p.file), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedText,
    ::testing::Values(RefusedCase{"TooLong", QString(61, QLatin1Char('x')), "longer than"},
                      RefusedCase{"NotInCodePage", QStringLiteral("图.jpg"), "code page"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(Table, ReadOnlyFileRefusesPost) {
    ProductTable p;
    QFile::setPermissions(p.file, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    ASSERT_TRUE(p.table.FindKey({1}));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");
    try {
        p.table.Post();
        FAIL();
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("read-only"))) << e.what();
    }
}

TEST(Table, ReadOnlyTableStillOpens) {
    ProductTable p;
    p.table.Close();
    QFile::setPermissions(p.file, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    p.table.Open();
    EXPECT_TRUE(p.table.FindKey({2}));
    QFile::setPermissions(p.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

#ifndef _WIN32
TEST(Table, RecordLockedByAnotherProgramRefusesPost) {
    ProductTable p;
    ASSERT_TRUE(p.table.FindKey({2}));
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Another program holding a lock on the whole file.
        int fd = open(QFile::encodeName(p.file).constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        fcntl(fd, F_SETLKW, &lock);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const QByteArray before = readAll(p.file);
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");
    try {
        p.table.Post();
        ADD_FAILURE() << "posted under another program's lock";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("locked"))) << e.what();
    }
    (void)!write(done[1], &c, 1);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(readAll(p.file), before);
}
#endif

#ifndef _WIN32
// The record of the Product row with the given key.
kvtest::RecordRange recordBytes(const QString& file, int key) {
    return kvtest::RecordOfKey(file, QStringLiteral("Link_prod"), key);
}

using kvtest::AnotherUserCanLock;
using kvtest::AnotherUserWrites;

struct OtherUserCase {
    const char* name;
    int key;           // the row the other user writes
    const char* field; // the field they write
    bool ours;         // whether the row being renamed stays ours to write
};
void PrintTo(const OtherUserCase& c, std::ostream* os) {
    *os << c.name;
}
class RowChangedByAnotherUser : public ::testing::TestWithParam<OtherUserCase> {};

// The rename edits product 2. Whatever byte of its record another user changes after it was
// read, the row is theirs: nothing is locked and Post writes nothing. A change to another row
// stands in nobody's way.
TEST_P(RowChangedByAnotherUser, IsLeftAsTheyWroteIt) {
    const OtherUserCase& c = GetParam();
    ProductTable p;
    ASSERT_TRUE(p.table.FindKey({2}));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("ours.jpg");
    const auto field = fieldBytes(p.file, c.key, QString::fromLatin1(c.field));
    ASSERT_GE(field.first, 0);
    const QByteArray theirs = QString::fromLatin1(c.field) == QLatin1String("Link_prod")
                                  ? QByteArray("\x80\x00\x00\x63", 4) // product 99
                                  : QByteArray("theirs.jpg").leftJustified(field.second, '\0');
    const auto record = recordBytes(p.file, 2);
    ASSERT_TRUE(AnotherUserWrites(p.file, recordBytes(p.file, c.key), field.first, theirs));
    const QByteArray before = readAll(p.file);

    EXPECT_EQ(p.table.LockRecord(), c.ours);
    if (!c.ours) {
        EXPECT_TRUE(AnotherUserCanLock(p.file, record)) << "a refused row stays locked";
        try {
            p.table.Post();
            ADD_FAILURE() << "posted over another user's change";
        } catch (const kv::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("changed by another user")))
                << e.what();
        }
        EXPECT_EQ(readAll(p.file), before);
        return;
    }
    p.table.Post();
    EXPECT_EQ(openColumn(p.folder, {QStringLiteral("SELECT * FROM Product WHERE Link_prod=2")},
                         QStringLiteral("SectionName")),
              QStringList{QStringLiteral("ours.jpg")});
}

INSTANTIATE_TEST_SUITE_P(Table, RowChangedByAnotherUser,
                         ::testing::Values(OtherUserCase{"ItsPicture", 2, "SectionName", false},
                                           OtherUserCase{"ItsDescription", 2, "Desct", false},
                                           OtherUserCase{"ItsKey", 2, "Link_prod", false},
                                           OtherUserCase{"AnotherRow", 3, "SectionName", true}),
                         [](const ::testing::TestParamInfo<OtherUserCase>& info) {
                             return std::string(info.param.name);
                         });

// From LockRecord to Post (or Cancel) no other user can lock the record, though this program
// reads the table again meanwhile; the rest of the table stays free for them.
TEST(Table, LockRecordHoldsTheRecordUntilPostOrCancel) {
    ProductTable p;
    const auto record = recordBytes(p.file, 2);
    const auto neighbour = recordBytes(p.file, 3);
    for (bool post : {false, true}) {
        ASSERT_TRUE(p.table.FindKey({2}));
        p.table.Edit();
        p.table.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");
        ASSERT_TRUE(p.table.LockRecord());
        EXPECT_FALSE(AnotherUserCanLock(p.file, record));
        EXPECT_TRUE(AnotherUserCanLock(p.file, neighbour));
        // Reading opens and closes the file again: a lock of the process would go with it.
        kv::paradox::readTable(p.file);
        EXPECT_EQ(openColumn(p.folder, {QStringLiteral("SELECT * FROM Product WHERE Link_prod=2")},
                             QStringLiteral("SectionName"))
                      .size(),
                  1);
        EXPECT_FALSE(AnotherUserCanLock(p.file, record));
        if (post)
            p.table.Post();
        else
            p.table.Cancel();
        EXPECT_TRUE(AnotherUserCanLock(p.file, record));
    }
    EXPECT_EQ(p.table.FieldByName(QStringLiteral("SectionName")).AsString(),
              QStringLiteral("new.jpg"));
}

// Nothing is locked for a row that cannot be written: LockRecord refuses first.
TEST(Table, LockRecordRefusesWhatPostWould) {
    ProductTable p;
    ASSERT_TRUE(p.table.FindKey({1}));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = QString(61, QLatin1Char('x'));
    EXPECT_THROW(p.table.LockRecord(), kv::Error);
    EXPECT_TRUE(AnotherUserCanLock(p.file, recordBytes(p.file, 1)));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");
    QFile::setPermissions(p.file, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    try {
        p.table.LockRecord();
        ADD_FAILURE() << "locked a read-only table";
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("read-only"))) << e.what();
    }
    QFile::setPermissions(p.file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

#endif

TEST(Table, RecordWhoseKeyChangedUnderneathIsNotWritten) {
    ProductTable p;
    ASSERT_TRUE(p.table.FindKey({5}));
    p.table.Edit();
    p.table.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");
    // Another user rewrote the table meanwhile: the record now holds product 50.
    kv::demo::WriteParadoxTable(p.file,
                                {{QStringLiteral("Link_prod"), 'I'},
                                 {QStringLiteral("Link_cat"), 'I'},
                                 {QStringLiteral("Desct"), 'A', 60},
                                 {QStringLiteral("SectionName"), 'A', 60}},
                                {{10, 1, QStringLiteral("a")},
                                 {20, 1, QStringLiteral("b")},
                                 {30, 1, QStringLiteral("c")},
                                 {40, 1, QStringLiteral("d")},
                                 {50, 1, QStringLiteral("e")}});
    const QByteArray before = readAll(p.file);
    try {
        p.table.Post();
        FAIL();
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("changed by another user"))) << e.what();
    }
    EXPECT_EQ(readAll(p.file), before);
}

TEST(Table, AssignmentNeedsEditAndATextField) {
    ProductTable p;
    ASSERT_TRUE(p.table.FindKey({1}));
    EXPECT_THROW(p.table.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("x"),
                 kv::Error);
    p.table.Edit();
    EXPECT_THROW(p.table.FieldByName(QStringLiteral("Link_cat")).AsString = QStringLiteral("2"),
                 kv::Error);
    p.table.Cancel();
    EXPECT_EQ(p.table.FieldByName(QStringLiteral("SectionName")).AsString(),
              QStringLiteral("door01.jpg"));
}

TEST(Table, MissingTableFieldOrIndexRaise) {
    QTemporaryDir dir;
    const QString folder = copyProject(dir);
    kv::TTable t;
    t.DatabaseName = folder;
    t.TableName = QStringLiteral("Nothing.db");
    EXPECT_THROW(t.Open(), kv::Error);
    t.TableName = QStringLiteral("Product.db");
    t.IndexName = QStringLiteral("ByColour");
    EXPECT_THROW(t.Open(), kv::Error);
    // A Product table without its key field.
    kv::demo::WriteParadoxTable(dir.filePath(QStringLiteral("Product.db")),
                                {{QStringLiteral("Desct"), 'A', 10}}, {{QStringLiteral("a")}});
    t.IndexName = QStringLiteral("Product");
    try {
        t.Open();
        FAIL();
    } catch (const kv::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Link_prod"))) << e.what();
    }
}

// --- session ---------------------------------------------------------------------------------

TEST(Session, KeepsTheDirectoryAndFailsWhereTold) {
    QTemporaryDir dir;
    kv::TSession s;
    s.SetNetFileDir(dir.path());
    EXPECT_EQ(s.NetFileDir(), dir.path());
    EXPECT_THROW(s.SetNetFileDir(dir.filePath(QStringLiteral("missing"))), kv::Error);
    EXPECT_EQ(s.NetFileDir(), dir.path());
    s.NetFileDirCheck = [](const QString&) { throw kv::Error(QStringLiteral("in use")); };
    EXPECT_THROW(s.SetNetFileDir(dir.path()), kv::Error);
    s.Open();
    EXPECT_TRUE(s.Active());
    s.Close();
    s.DropConnections();
    EXPECT_FALSE(s.Active());
}

} // namespace

// --- tables of many blocks -------------------------------------------------------------------

namespace {

extern "C" {
#include <paradox.h>
}

// Where pxlib, which reads the block chain its own way, finds each record's bytes (and, in
// blocks, the start of its block).
std::vector<long> recordPositions(const QString& file, std::vector<long>* blocks = nullptr) {
    std::vector<long> out;
    FILE* fp = fopen(QFile::encodeName(file).constData(), "rb");
    if (!fp)
        return out;
    pxdoc_t* doc = PX_new();
    if (PX_open_fp(doc, fp) >= 0) {
        std::vector<char> data(size_t(PX_get_recordsize(doc)) + 16);
        for (int r = 0; r < PX_get_num_records(doc); ++r) {
            int deleted = 0;
            pxdatablockinfo_t info{};
            if (PX_get_record2(doc, r, data.data(), &deleted, &info)) {
                out.push_back(info.recordpos);
                if (blocks)
                    blocks->push_back(info.blockpos);
            }
        }
        PX_close(doc);
    }
    PX_delete(doc);
    fclose(fp);
    return out;
}

struct ManyBlocks {
    static constexpr int kRows = 500;
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("Product.db"));
    ManyBlocks() {
        QList<QVariantList> rows;
        for (int i = 1; i <= kRows; ++i)
            rows.append({i, 1, QStringLiteral("Item %1").arg(i), QStringLiteral("p%1.jpg").arg(i)});
        kv::demo::WriteParadoxTable(file,
                                    {{QStringLiteral("Link_prod"), 'I'},
                                     {QStringLiteral("Link_cat"), 'I'},
                                     {QStringLiteral("Desct"), 'A', 60},
                                     {QStringLiteral("SectionName"), 'A', 60}},
                                    rows);
    }
};

} // namespace

TEST(Table, PostInEveryPartOfAManyBlockTableChangesOnlyThatField) {
    ManyBlocks m;
    const std::vector<long> pos = recordPositions(m.file);
    ASSERT_EQ(int(pos.size()), ManyBlocks::kRows);
    // Records of 128 bytes in blocks of at most a few kilobytes: the rows span many blocks, the
    // last one partly filled.
    ASSERT_GT(pos.back() - pos.front(), 8 * 4096);
    const QByteArray before = readAll(m.file);
    QByteArray expected = before;
    kv::TTable t;
    t.DatabaseName = m.dir.path();
    t.TableName = QStringLiteral("Product");
    t.IndexName = QStringLiteral("Product");
    t.Open();
    const int sectionOffset = 4 + 4 + 60;
    for (int key : {1, 2, ManyBlocks::kRows / 2, ManyBlocks::kRows - 1, ManyBlocks::kRows}) {
        const QString name = QStringLiteral("Renamed-é-%1.jpg").arg(key);
        ASSERT_TRUE(t.FindKey({key}));
        t.Edit();
        t.FieldByName(QStringLiteral("SectionName")).AsString = name;
        t.Post();
        QByteArray field = kv::paradox::encodeText(name, 1252);
        field.append(QByteArray(60 - field.size(), '\0'));
        expected.replace(int(pos[size_t(key - 1)]) + sectionOffset, 60, field);
    }
    EXPECT_EQ(readAll(m.file), expected);
    // A table opened afterwards and a query both read the new names, and the neighbours stay.
    kv::TTable again;
    again.DatabaseName = m.dir.path();
    again.TableName = QStringLiteral("Product.db");
    again.IndexName = QStringLiteral("Product");
    again.Open();
    ASSERT_TRUE(again.FindKey({ManyBlocks::kRows}));
    EXPECT_EQ(again.FieldByName(QStringLiteral("SectionName")).AsString(),
              QStringLiteral("Renamed-é-%1.jpg").arg(ManyBlocks::kRows));
    ASSERT_TRUE(again.FindKey({ManyBlocks::kRows - 2}));
    EXPECT_EQ(again.FieldByName(QStringLiteral("SectionName")).AsString(),
              QStringLiteral("p%1.jpg").arg(ManyBlocks::kRows - 2));
    EXPECT_EQ(openColumn(m.dir.path(),
                         {QStringLiteral("SELECT SectionName FROM \"Product.db\" WHERE "),
                          QStringLiteral("Link_prod = 250")},
                         QStringLiteral("SectionName")),
              QStringList({QStringLiteral("Renamed-é-250.jpg")}));
}

TEST(Table, RecordDeletedByAnotherProgramIsNotWrittenInItsStaleSlot) {
    ManyBlocks m;
    std::vector<long> blocks;
    const std::vector<long> pos = recordPositions(m.file, &blocks);
    ASSERT_EQ(int(pos.size()), ManyBlocks::kRows);
    kv::TTable t;
    t.DatabaseName = m.dir.path();
    t.TableName = QStringLiteral("Product");
    t.IndexName = QStringLiteral("Product");
    t.Open();
    // The last record of the first block.
    size_t last = 0;
    while (blocks[last + 1] == blocks[0])
        ++last;
    const int key = int(last) + 1;
    ASSERT_TRUE(t.FindKey({key}));
    t.Edit();
    t.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");
    // Another program deletes that record: its block's used size shrinks by one record and the
    // bytes stay behind, no longer part of the table.
    {
        QFile f(m.file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(blocks[0] + 4);
        QByteArray size = f.read(2);
        const int used = (uchar(size[0]) | (uchar(size[1]) << 8)) - 128;
        size[0] = char(used & 0xff);
        size[1] = char((used >> 8) & 0xff);
        f.seek(blocks[0] + 4);
        f.write(size);
    }
    const QByteArray before = readAll(m.file);
    EXPECT_THROW(t.Post(), kv::Error);
    EXPECT_EQ(readAll(m.file), before);
}

TEST(Table, TableRestructuredByAnotherProgramIsNotWritten) {
    ManyBlocks m;
    kv::TTable t;
    t.DatabaseName = m.dir.path();
    t.TableName = QStringLiteral("Product");
    t.IndexName = QStringLiteral("Product");
    t.Open();
    ASSERT_TRUE(t.FindKey({1}));
    t.Edit();
    t.FieldByName(QStringLiteral("SectionName")).AsString = QStringLiteral("new.jpg");
    // Rewritten with a narrower description: the first record still starts where it did, with
    // the same key, but the picture name lies elsewhere now.
    QList<QVariantList> rows;
    for (int i = 1; i <= ManyBlocks::kRows; ++i)
        rows.append({i, 1, QStringLiteral("Item"), QStringLiteral("p%1.jpg").arg(i)});
    kv::demo::WriteParadoxTable(m.file,
                                {{QStringLiteral("Link_prod"), 'I'},
                                 {QStringLiteral("Link_cat"), 'I'},
                                 {QStringLiteral("Desct"), 'A', 20},
                                 {QStringLiteral("SectionName"), 'A', 60}},
                                rows);
    const QByteArray before = readAll(m.file);
    EXPECT_THROW(t.Post(), kv::Error);
    EXPECT_EQ(readAll(m.file), before);
}

class TwoFieldPost : public ::testing::TestWithParam<bool> {};

// Whichever of two assigned fields cannot be stored, neither is written: no half-posted row.
TEST_P(TwoFieldPost, OneRefusedFieldLeavesTheOtherUnwritten) {
    ProductTable p;
    const QByteArray before = readAll(p.file);
    ASSERT_TRUE(p.table.FindKey({2}));
    p.table.Edit();
    const QString tooLong(61, QLatin1Char('x'));
    const bool descFails = GetParam();
    p.table.FieldByName(QStringLiteral("Desct")).AsString =
        descFails ? tooLong : QStringLiteral("New description");
    p.table.FieldByName(QStringLiteral("SectionName")).AsString =
        descFails ? QStringLiteral("new.jpg") : tooLong;
    EXPECT_THROW(p.table.Post(), kv::Error);
    EXPECT_EQ(readAll(p.file), before);
}

INSTANTIATE_TEST_SUITE_P(Table, TwoFieldPost, ::testing::Bool());

// A table written by Paradox itself, of thousands of records in a chain of blocks that need not
// lie in file order: a post lands exactly where pxlib finds the record, in every part of it.
TEST(Table, PostIntoARealTableLandsWherePxlibFindsTheRecord) {
    const QString root = kvtest::testDataDir();
    const QString source =
        root + QStringLiteral("/paradox/leonhad-paradoxdriver/areas/ZIPCODES.DB");
    if (root.isEmpty() || !QFile::exists(source))
        GTEST_SKIP() << "no test data";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ZIPCODES.DB"));
    ASSERT_TRUE(QFile::copy(source, file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::vector<long> pos = recordPositions(file);
    auto table = kv::paradox::readTable(file);
    ASSERT_EQ(pos.size(), table->rows.size());
    int text = -1;
    for (size_t f = 0; f < table->fields.size() && text < 0; ++f)
        if (table->fields[f].kind == kv::paradox::FieldKind::Text && table->fields[f].type == 1 &&
            table->fields[f].size >= 4)
            text = int(f);
    ASSERT_GE(text, 0);
    const auto& field = table->fields[size_t(text)];
    QByteArray expected = readAll(file);
    const size_t n = pos.size();
    for (size_t r : {size_t(0), n / 3, n / 2, n - 2, n - 1}) {
        kv::paradox::writeAlphaField(*table, table->recordOffsets[r], text, QStringLiteral("Zz"), 0,
                                     table->rows[r][0]);
        QByteArray bytes("Zz");
        bytes.append(QByteArray(field.size - 2, '\0'));
        expected.replace(int(pos[r]) + field.offset, field.size, bytes);
    }
    EXPECT_EQ(readAll(file), expected);
}
