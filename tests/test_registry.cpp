// The registry layer over QSettings: round trips, the registry's type rules and messages,
// failed writes and key opening. Settings live in a temporary folder for every test.

#include "KvError.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Software\\Quorvane Software Corp.\\Kestrum");
const QString kOrg = QStringLiteral("Quorvane Software Corp.");

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "the native store is the real registry here";
#endif
        ASSERT_TRUE(tmp.isValid());
        usePath(tmp.path());
    }
    void usePath(const QString& base) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, base + "/user");
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, base + "/system");
    }
    QString userFile(const QString& app = QStringLiteral("Kestrum")) const {
        return tmp.path() + "/user/" + kOrg + "/" + app + ".conf";
    }
    // Writes a raw value as another program might have left it.
    void putRaw(const QString& name, const QVariant& value) {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, kOrg, "Kestrum");
        s.setValue(name, value);
        s.sync();
        ASSERT_EQ(s.status(), QSettings::NoError);
    }
    // The message of the kv::Error that f raises, or "" when it raises none.
    template <class F> static QString errorOf(F&& f) {
        try {
            f();
        } catch (const kv::Error& e) {
            return e.message();
        }
        return QString();
    }
    QTemporaryDir tmp;
};

TEST_F(RegistryTest, OpenWithoutCreateFailsOnMissingKeyAndCreatesNothing) {
    kv::Registry reg;
    EXPECT_FALSE(reg.OpenKey(kKey, false));
    EXPECT_FALSE(reg.hasOpenKey());
    EXPECT_FALSE(QFile::exists(userFile()));
}

TEST_F(RegistryTest, OpenWithCreateMakesTheKeyAtOnce) {
    {
        kv::Registry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.CloseKey();
    }
    EXPECT_TRUE(QFile::exists(userFile()));
    kv::Registry again;
    EXPECT_TRUE(again.OpenKey(kKey, false));
}

TEST_F(RegistryTest, PathsOutsideSoftwareOrWithoutApplicationAreRefused) {
    kv::Registry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Quorvane Software Corp.", true));
    EXPECT_FALSE(reg.OpenKey("Control Panel\\Desktop\\Kestrum", true));
    EXPECT_FALSE(reg.OpenKey("Software\\Quorvane/Evil\\Kestrum", true));
}

TEST_F(RegistryTest, TextAndIntegersRoundTripThroughAFreshRead) {
    const QStringList texts = {"",
                               "C:\\Pictures\\Holiday, 2024",
                               " lead and trail ",
                               "@at",
                               "5",
                               "IEF_DESKTOP_FOLDER",
                               QString::fromUtf8("Bilder – Ærø")};
    {
        kv::Registry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        for (int i = 0; i < texts.size(); ++i)
            reg.WriteString(QStringLiteral("PATH%1").arg(i + 1), texts[i]);
        reg.WriteInteger("PATHCOUNT", 7);
        reg.WriteInteger("NEG", -2147483647 - 1);
        reg.CloseKey();
    }
    // A copy in a folder of its own is parsed afresh, so the stored form itself is checked
    // and not a value still held in memory.
    QTemporaryDir other;
    ASSERT_TRUE(QDir().mkpath(other.path() + "/user/" + kOrg));
    ASSERT_TRUE(QFile::copy(userFile(), other.path() + "/user/" + kOrg + "/Kestrum.conf"));
    usePath(other.path());
    kv::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(reg.ReadString(QStringLiteral("PATH%1").arg(i + 1)), texts[i]) << i;
    EXPECT_EQ(reg.ReadInteger("PATHCOUNT"), 7);
    EXPECT_EQ(reg.ReadInteger("NEG"), -2147483647 - 1);
    // A text that looks like a number stays text.
    EXPECT_EQ(errorOf([&] { reg.ReadInteger("PATH5"); }), "Invalid data type for 'PATH5'");
    EXPECT_EQ(errorOf([&] { reg.ReadString("PATHCOUNT"); }), "Invalid data type for 'PATHCOUNT'");
}

TEST_F(RegistryTest, ValueNamesIgnoreLetterCase) {
    kv::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("LastPath", "/a");
    EXPECT_TRUE(reg.ValueExists("LASTPATH"));
    EXPECT_EQ(reg.ReadString("lastpath"), "/a");
    reg.WriteString("LASTPATH", "/b");
    EXPECT_EQ(reg.ReadString("LastPath"), "/b");
    EXPECT_TRUE(reg.DeleteValue("lastPATH"));
    EXPECT_FALSE(reg.ValueExists("LastPath"));
}

TEST_F(RegistryTest, MissingValues) {
    kv::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_FALSE(reg.ValueExists("LASTPATH"));
    EXPECT_EQ(reg.ReadString("LASTPATH"), "");
    EXPECT_EQ(errorOf([&] { reg.ReadInteger("PATHCOUNT"); }), "Failed to get data for 'PATHCOUNT'");
    EXPECT_FALSE(reg.DeleteValue("LASTPATH"));
}

TEST_F(RegistryTest, DeleteValueRemovesOnlyThatValue) {
    kv::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("PATH1", "/a");
    reg.WriteString("PATH2", "/b");
    EXPECT_TRUE(reg.ValueExists("PATH1"));
    EXPECT_TRUE(reg.DeleteValue("PATH1"));
    EXPECT_FALSE(reg.ValueExists("PATH1"));
    EXPECT_EQ(reg.ReadString("PATH2"), "/b");
    reg.CloseKey();
    kv::Registry again;
    ASSERT_TRUE(again.OpenKey(kKey, false));
    EXPECT_FALSE(again.ValueExists("PATH1"));
    EXPECT_TRUE(again.ValueExists("PATH2"));
}

// What other writers may have left under a name, and what each read makes of it.
struct WrongType {
    const char* label;
    QVariant stored;
    const char* readString; // expected message, "" for no error
    const char* readInteger;
};

class RegistryTypeTest : public RegistryTest, public ::testing::WithParamInterface<WrongType> {};

TEST_P(RegistryTypeTest, ReadsFollowTheRegistryRules) {
    const WrongType& c = GetParam();
    putRaw("V", c.stored);
    kv::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_TRUE(reg.ValueExists("V"));
    EXPECT_EQ(errorOf([&] { reg.ReadString("V"); }), QString::fromUtf8(c.readString));
    EXPECT_EQ(errorOf([&] { reg.ReadInteger("V"); }), QString::fromUtf8(c.readInteger));
}

const char* const kBadType = "Invalid data type for 'V'";
const char* const kNoData = "Failed to get data for 'V'";

INSTANTIATE_TEST_SUITE_P(
    Values, RegistryTypeTest,
    ::testing::Values(
        // Text is refused by an integer read by type while its data (UTF-16 with its end
        // mark) fits 4 bytes, and by size once it is longer.
        WrongType{"ShortText", QVariant(QString("5")), "", kBadType},
        WrongType{"LongerText", QVariant(QString("12")), "", kNoData},
        WrongType{"Integer", QVariant::fromValue<long>(42), kBadType, ""},
        WrongType{"Integer64", QVariant::fromValue<long>(qint64(1) << 40), kBadType, kNoData},
        WrongType{"BinaryShort", QVariant(QByteArray("ab")), kBadType, kBadType},
        WrongType{"BinaryLong", QVariant(QByteArray("abcdefgh")), kBadType, kNoData},
        WrongType{"BinaryEmpty", QVariant(QByteArray()), "", kBadType},
        WrongType{"List", QVariant(QStringList{"a", "b"}), kBadType, kNoData}),
    [](const ::testing::TestParamInfo<WrongType>& i) { return std::string(i.param.label); });

TEST_F(RegistryTest, FailedWriteRaisesItsMessageAndWritingRecovers) {
    kv::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("LASTPATH", "/kept");
    // Put a folder where the settings file lies: no store can write it, whoever runs.
    ASSERT_TRUE(QFile::remove(userFile()));
    ASSERT_TRUE(QDir().mkpath(userFile()));
    EXPECT_EQ(errorOf([&] { reg.WriteInteger("PATHCOUNT", 1); }),
              "Failed to set data for 'PATHCOUNT'");
    EXPECT_EQ(errorOf([&] { reg.WriteString("PATH1", "/x"); }), "Failed to set data for 'PATH1'");
    // Once the store is back, writing works again.
    ASSERT_TRUE(QDir().rmdir(userFile()));
    EXPECT_EQ(errorOf([&] { reg.WriteString("PATH1", "/x"); }), "");
    EXPECT_EQ(reg.ReadString("PATH1"), "/x");
}

TEST_F(RegistryTest, WriteToReadOnlyStoreFailsAndEarlierValuesStay) {
    kv::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("LASTPATH", "/kept");
    const QString folder = QFileInfo(userFile()).absolutePath();
    QFile::setPermissions(userFile(), QFile::ReadOwner);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Permissions do not bind root: the write is tried as an ordinary user.
    EXPECT_TRUE(kvtest::holdsForAnOrdinaryUser(tmp.path(), [&] {
        return errorOf([&] { reg.WriteInteger("PATHCOUNT", 1); }) ==
               "Failed to set data for 'PATHCOUNT'";
    }));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(userFile(), QFile::ReadOwner | QFile::WriteOwner);
    reg.CloseKey();
    kv::Registry again;
    ASSERT_TRUE(again.OpenKey(kKey, false));
    EXPECT_EQ(again.ReadString("LASTPATH"), "/kept");
}

TEST_F(RegistryTest, KeyThatCannotBeCreatedGivesFalse) {
    // The organisation's folder is a file: the key can neither be opened nor created.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/user"));
    QFile blocker(tmp.path() + "/user/" + kOrg);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    kv::Registry reg;
    EXPECT_FALSE(reg.OpenKey(kKey, true));
}

TEST_F(RegistryTest, LocalMachineKeyReadOnlyWithGroups) {
    const QString path = QStringLiteral("SOFTWARE\\Quorvane Software Corp.\\Ardwell\\2.0\\System");
    {
        QSettings s(QSettings::NativeFormat, QSettings::SystemScope, kOrg, "Ardwell");
        s.setValue("2.0/System/DataPath", "D:\\Ardwell\\Data\\");
        s.setValue("2.0/Other/InstallPath", "elsewhere");
        s.sync();
    }
    kv::Registry reg(kv::Registry::Root::LocalMachine, kv::Registry::Access::ReadOnly);
    ASSERT_TRUE(reg.OpenKey(path, false));
    EXPECT_EQ(reg.ReadString("DataPath"), "D:\\Ardwell\\Data\\");
    EXPECT_EQ(reg.ReadString("InstallPath"), ""); // another key's value is not seen
    EXPECT_EQ(errorOf([&] { reg.WriteString("DataPath", "x"); }),
              "Failed to set data for 'DataPath'");
    EXPECT_FALSE(reg.DeleteValue("DataPath"));
    // Levels are matched without regard to letter case; a missing one is not created.
    EXPECT_TRUE(reg.OpenKey("software\\Quorvane Software Corp.\\Ardwell\\2.0\\SYSTEM", false));
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Quorvane Software Corp.\\Ardwell\\3.0\\System", true));
    // The current user's settings are a different place.
    kv::Registry user;
    EXPECT_FALSE(user.OpenKey(path, false));
}

TEST_F(RegistryTest, CurrentUserDoesNotFallBackToLocalMachine) {
    {
        QSettings s(QSettings::NativeFormat, QSettings::SystemScope, kOrg, "Kestrum");
        s.setValue("LASTPATH", "/system/wide");
        s.sync();
    }
    kv::Registry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_FALSE(reg.ValueExists("LASTPATH"));
    EXPECT_EQ(reg.ReadString("LASTPATH"), "");
}

TEST_F(RegistryTest, NoOpenKey) {
    kv::Registry reg;
    EXPECT_FALSE(reg.ValueExists("X"));
    EXPECT_EQ(reg.ReadString("X"), "");
    EXPECT_EQ(errorOf([&] { reg.WriteString("X", "y"); }), "Failed to set data for 'X'");
}

} // namespace
