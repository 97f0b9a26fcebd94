// The version information reader: the string table it chooses, the file version text with
// its fall-back to the fixed version, and files without a resource.

#include "VersionInfo.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

kv::VersionResource resource(const QString& table, const QMap<QString, QString>& strings,
                             QVector<QPair<quint16, quint16>> translations = {{0x0409, 0x04E4}}) {
    kv::VersionResource r;
    r.fileVersionMS = (1u << 16) | 6u;
    r.fileVersionLS = (2u << 16) | 65535u;
    r.translations = std::move(translations);
    r.stringTables.insert(table, strings);
    return r;
}

struct FileVersionCase {
    const char* label;
    std::optional<kv::VersionResource> res;
    QString fileVersion;
    QString copyright;
    QString table;
};

class FileVersionTest : public ::testing::TestWithParam<FileVersionCase> {};

TEST_P(FileVersionTest, Reads) {
    const FileVersionCase& c = GetParam();
    kv::VersionInfo vi;
    vi.setResource(c.res);
    EXPECT_EQ(vi.fileVersionText(), c.fileVersion);
    EXPECT_EQ(vi.legalCopyright(), c.copyright);
    EXPECT_EQ(vi.stringTableName(), c.table);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileVersionTest,
    ::testing::Values(
        FileVersionCase{
            "StringWins",
            resource("040904E4", {{"FileVersion", "1.6 beta"}, {"LegalCopyright", "2026 Q"}}),
            "1.6 beta", "2026 Q", "040904E4"},
        FileVersionCase{"EmptyStringGivesFixed", resource("040904E4", {{"FileVersion", ""}}),
                        "1.6.2.65535", "", "040904E4"},
        FileVersionCase{"MissingStringGivesFixed", resource("040904E4", {}), "1.6.2.65535", "",
                        "040904E4"},
        FileVersionCase{"TableNamesIgnoreCase",
                        resource("040904e4", {{"FileVersion", "9"}, {"LegalCopyright", "c"}}), "9",
                        "c", "040904E4"},
        FileVersionCase{"StringNamesIgnoreCase",
                        resource("040904E4", {{"fileversion", "9"}, {"LEGALCOPYRIGHT", "c"}}), "9",
                        "c", "040904E4"},
        // The first translation decides; a table of another name is not read.
        FileVersionCase{"FirstTranslationChosen",
                        resource("040904E4", {{"FileVersion", "9"}, {"LegalCopyright", "c"}},
                                 {{0x0407, 0x04B0}, {0x0409, 0x04E4}}),
                        "1.6.2.65535", "", "040704B0"},
        FileVersionCase{"NoTranslationMeansUsEnglish",
                        resource("040904E4", {{"FileVersion", "9"}, {"LegalCopyright", "c"}}, {}),
                        "9", "c", "040904E4"},
        FileVersionCase{"NoResource", std::nullopt, "", "", "040904E4"}),
    [](const ::testing::TestParamInfo<FileVersionCase>& i) { return std::string(i.param.label); });

TEST(VersionInfoTest, FormatsBothHalvesOfTheFixedVersion) {
    EXPECT_EQ(kv::VersionInfo::formatVersion(0x00010006, 0x00000000), "1.6.0.0");
    EXPECT_EQ(kv::VersionInfo::formatVersion(0xFFFF0001, 0x0002FFFF), "65535.1.2.65535");
}

TEST(VersionInfoTest, OnlyTheProgramsOwnFileReadsAsTheProgramsData) {
    int argc = 1;
    char name[] = "test_versioninfo";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    kv::setProgramVersionResource(resource("040904E4", {{"FileVersion", "7.7"}}));
    kv::VersionInfo own;
    own.setFilename(QCoreApplication::applicationFilePath());
    EXPECT_EQ(own.filename(), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(own.hasResource());
    EXPECT_EQ(own.fileVersionText(), "7.7");
    // Data given once stays; only an explicit setting replaces it.
    kv::provideProgramVersionResource(resource("040904E4", {{"FileVersion", "8.8"}}));
    own.setFilename(QCoreApplication::applicationFilePath());
    EXPECT_EQ(own.fileVersionText(), "7.7");

    kv::VersionInfo other;
    other.setFilename(QStringLiteral(KV_SOURCE_DIR) + "/CMakeLists.txt");
    EXPECT_FALSE(other.hasResource());
    EXPECT_EQ(other.fileVersionText(), "");
    kv::VersionInfo missing;
    missing.setFilename(QStringLiteral(KV_SOURCE_DIR) + "/no such file.exe");
    EXPECT_FALSE(missing.hasResource());
    kv::setProgramVersionResource(std::nullopt);
}

} // namespace
