// The command lines of every kind of new archive, exactly, and read back by
// the modules' own parser; then whole compressions through the recording
// module: one call, its response file, the answers counted as the program
// counts them, the YZ1 password and the solid 7Z archive that cannot grow.

#include "compress/CompressionCommands.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "common/CommandLine.h"
#include "core/ArchiveKinds.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// The rows name only what they choose; every member left out keeps its
// default on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zb {
namespace {

using test::Recorder;
using test::TestEnv;
using Format = CreationFormatIndex;
using Kind = CompressionKind;
using Decision = ExistingArchiveDecision;

// The archive, base and response paths hold blanks, brackets and non-ASCII text, so each row
// checks quoting and the parse-back on names that a bare blank split would break.
const QString kArchive = QStringLiteral("/出力 先/a [1].arc");
const QString kBase = QStringLiteral("/元 フォルダ/");
const QString kResponse = QStringLiteral("/tmp/zb list.tmp");

// One table case: a readable name for SCOPED_TRACE, the choices given to the builder, the library
// prefix expected and the exact switches text, which always ends in one blank.
struct Row {
    const char *name;
    CompressionChoices choices;
    ArchiverPrefix library;
    const char *switches;
};

// A value-initialized settings object; DefaultsWhenNothingIsStored compares it with what an empty
// store yields, so both sources of defaults must agree.
CompressionSettings Defaults()
{
    return CompressionSettings{};
}

// Each table of each module, with the settings and choices that select its rows.
const Row kRows[] = {
    // LZH
    {"lzh defaults", {.format = Format::Lzh, .subfolders = 1}, ArchiverPrefix::Unlha,
     "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 "},
    {"lzh newer, no system files, level 7",
     {.format = Format::Lzh, .subfolders = 0, .settings = {.addNewFile = 1, .addSysFile = 0, .lzhLevel = 7}},
     ArchiverPrefix::Unlha, "u -jm4 -x1 -jsz1 -jss1 -z0 -a0 -r0 "},
    {"lzh level 6", {.format = Format::Lzh, .subfolders = 1, .settings = {.lzhLevel = 6}}, ArchiverPrefix::Unlha,
     "a -jm3 -x1 -jsz1 -jss1 -z0 -a1 -r2 "},
    {"lzh level 4", {.format = Format::Lzh, .subfolders = 1, .settings = {.lzhLevel = 4}}, ArchiverPrefix::Unlha,
     "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 "},
    {"lzh store beats level 7",
     {.format = Format::Lzh, .kind = Kind::Store, .subfolders = 1, .settings = {.lzhLevel = 7}},
     ArchiverPrefix::Unlha, "a -jm0 -x1 -jsz1 -jss1 -z0 -a1 -r2 "},
    {"lzh subfolders 2 is not 1", {.format = Format::Lzh, .subfolders = 2}, ArchiverPrefix::Unlha,
     "a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r0 "},
    // ZIP (Zip32j)
    {"zip store", {.format = Format::Zip, .kind = Kind::Store, .subfolders = 1}, ArchiverPrefix::Zip,
     "-r -S -D -0 "},
    {"zip password", {.format = Format::Zip, .kind = Kind::Password, .subfolders = 1}, ArchiverPrefix::Zip,
     "-r -S -e -D -6 "},
    {"zip newer, no system files, stored level 07",
     {.format = Format::Zip, .subfolders = 0,
      .settings = {.addNewFile = 1, .addSysFile = 0, .zipLevel = QStringLiteral("07")}},
     ArchiverPrefix::Zip, "-u -D -07 "},
    // CAB
    {"cab typed volume size",
     {.format = Format::Cab, .kind = Kind::MultiVolume, .subfolders = 1, .folderCount = 2,
      .settings = {.multiVolume = 3, .volumeSize = QStringLiteral("2000")}},
     ArchiverPrefix::Cab, "-a -r -v:2000 -mz "},
    {"cab typed volume size as stored",
     {.format = Format::Cab, .kind = Kind::MultiVolume, .settings = {.multiVolume = 3, .volumeSize = QStringLiteral("0800")}},
     ArchiverPrefix::Cab, "-a -v:0800 -mz "},
    {"cab store without folders",
     {.format = Format::Cab, .kind = Kind::Store, .subfolders = 1, .folderCount = 0, .settings = {.addSysFile = 0}},
     ArchiverPrefix::Cab, "-a -g -ms "},
    {"cab 1.44 MB volumes", {.format = Format::Cab, .kind = Kind::MultiVolume, .settings = {.multiVolume = 0}},
     ArchiverPrefix::Cab, "-a -v:1423 -mz "},
    {"cab 1.2 MB volumes", {.format = Format::Cab, .kind = Kind::MultiVolume, .settings = {.multiVolume = 1}},
     ArchiverPrefix::Cab, "-a -v:1221 -mz "},
    {"cab 720 KB volumes", {.format = Format::Cab, .kind = Kind::MultiVolume, .settings = {.multiVolume = 2}},
     ArchiverPrefix::Cab, "-a -v:713 -mz "},
    {"cab volume size of another kind is unused",
     {.format = Format::Cab, .kind = Kind::Normal, .settings = {.multiVolume = 3}}, ArchiverPrefix::Cab, "-a -mz "},
    {"cab lzx, folders without subfolders",
     {.format = Format::Cab, .subfolders = 0, .folderCount = 3, .settings = {.cabLevel = QStringLiteral("021"), .cabType = 1}},
     ArchiverPrefix::Cab, "-a -ml021 "},
    {"cab store beats lzx",
     {.format = Format::Cab, .kind = Kind::Store, .settings = {.cabType = 1}}, ArchiverPrefix::Cab, "-a -ms "},
    // TAR
    {"tar", {.format = Format::Tar, .subfolders = 1, .settings = {.addNewFile = 1}}, ArchiverPrefix::Tar,
     "-c -v -AH "},
    {"tgz level 9", {.format = Format::Tgz, .settings = {.tarLevel = QStringLiteral("9")}}, ArchiverPrefix::Tar,
     "-c -v -AH -z9 "},
    {"tbz without system files", {.format = Format::Tbz, .settings = {.addSysFile = 0}}, ArchiverPrefix::Tar,
     "-c -v -B6 "},
    // BGA
    {"bza defaults", {.format = Format::Bza, .subfolders = 1}, ArchiverPrefix::Bga, "a -n- -a -r -m2 -l6 "},
    {"gza newer, no system files, level 3",
     {.format = Format::Gza, .subfolders = 0,
      .settings = {.addNewFile = 1, .addSysFile = 0, .bgaLevel = QStringLiteral("3")}},
     ArchiverPrefix::Bga, "a -n -a- -r- -m1 -l3 "},
    // YZ1
    {"yz1", {.format = Format::Yz1, .subfolders = 0}, ArchiverPrefix::Yz1, "c -i0 -x1 -r0 "},
    {"yz1 password, public key",
     {.format = Format::Yz1, .kind = Kind::Password, .subfolders = 1, .yz1Password = QStringLiteral("pw"),
      .settings = {.yz1PublicKey = true}},
     ArchiverPrefix::Yz1, "c -i0 -x1 -r2 \"-Ppw\" "},
    {"yz1 password",
     {.format = Format::Yz1, .kind = Kind::Password, .subfolders = 1, .yz1Password = QStringLiteral("秘密")},
     ArchiverPrefix::Yz1, "c -i0 -x1 -r2 \"-p秘密\" "},
    {"yz1 password of another kind is unused",
     {.format = Format::Yz1, .kind = Kind::Normal, .subfolders = 1, .yz1Password = QStringLiteral("pw")},
     ArchiverPrefix::Yz1, "c -i0 -x1 -r2 "},
    // 7Z
    {"7z sfx with 7zC.sfx, solid",
     {.format = Format::SevenZip, .subfolders = 1, .selfExtracting = true, .has7zCSfx = true, .has7zSfx = true,
      .settings = {.solid7z = 1}},
     ArchiverPrefix::SevenZip, "a -t7z -sfx7zC.sfx -r0 -ms=on -mhc=on -mhcf=on -mx=5 "},
    {"7z sfx with 7z.sfx",
     {.format = Format::SevenZip, .subfolders = 1, .decision = Decision::Overwrite, .selfExtracting = true,
      .has7zSfx = true},
     ArchiverPrefix::SevenZip, "a -t7z -sfx7z.sfx -r0 -ms=off -mhc=on -mhcf=on -mx=5 "},
    {"7z sfx without sfx modules",
     {.format = Format::SevenZip, .subfolders = 1, .selfExtracting = true}, ArchiverPrefix::SevenZip,
     "a -t7z -sfx -r0 -ms=off -mhc=on -mhcf=on -mx=5 "},
    {"7z add to solid: neither sfx nor solid",
     {.format = Format::SevenZip, .subfolders = 1, .decision = Decision::Add, .selfExtracting = true,
      .has7zCSfx = true, .settings = {.solid7z = 1}},
     ArchiverPrefix::SevenZip, "a -t7z -r0 -ms=off -mhc=on -mhcf=on -mx=5 "},
    {"7z newer, plain headers",
     {.format = Format::SevenZip, .subfolders = 0, .settings = {.addNewFile = 1, .header7z = 0}},
     ArchiverPrefix::SevenZip, "u -t7z -r- -ms=off -mhc=off -mhcf=off -mx=5 "},
    {"7z store beats level 9",
     {.format = Format::SevenZip, .kind = Kind::Store, .subfolders = 1, .settings = {.sevenZipLevel = 9}},
     ArchiverPrefix::SevenZip, "a -t7z -r0 -ms=off -mhc=on -mhcf=on -mx=0 "},
    // ZIP through 7-zip32
    {"zip by 7-zip32 level 6",
     {.format = Format::ZipThroughSevenZip, .subfolders = 0}, ArchiverPrefix::SevenZip,
     "a -tzip -r- -mx=9 -mfb=64 -mpass=3 "},
    {"zip by 7-zip32 newer, stored level 07",
     {.format = Format::ZipThroughSevenZip, .subfolders = 1, .settings = {.addNewFile = 1, .zipLevel = QStringLiteral("07")}},
     ArchiverPrefix::SevenZip, "u -tzip -r0 -mx=9 -mfb=80 -mpass=3 "},
    {"zip by 7-zip32 store", {.format = Format::ZipThroughSevenZip, .kind = Kind::Store, .subfolders = 1},
     ArchiverPrefix::SevenZip, "a -tzip -r0 -mx=0 "},
};

// The switch tokens of a switches text: blanks separate, quotes are dropped.
std::vector<std::string> SwitchTokens(const QString &switches, std::vector<std::string> *verbs)
{
    // Words that start with '-' after quote removal are switches; all others (the verbs "a", "u",
    // "c") go to *verbs in their order. For example "c -i0 -x1 -r2 \"-Ppw\" " gives switches {-i0,
    // -x1, -r2, -Ppw} and verbs {c}.
    std::vector<std::string> tokens;
    for (const QString &word : switches.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // word is a const reference and QString::remove changes its object, so a copy is taken
        // first.
        const std::string text = QString(word).remove(QLatin1Char('"')).toStdString();
        (text.front() == '-' ? tokens : *verbs).push_back(text);
    }
    return tokens;
}

// Checks that the module parser reads a rendered line back into the row's switches, then the
// verbs, archive and base as positionals in that order, and the "@" path as the only response
// file.
void ExpectParsesBack(const QString &line, const QString &switches)
{
    arc::CommandLine parsed;
    // Parse returns 0 on success; ASSERT_EQ only leaves this helper, so the caller goes on with
    // its other checks.
    ASSERT_EQ(arc::CommandLine::Parse(line.toStdString(), &parsed), 0);
    std::vector<std::string> positionals;
    EXPECT_EQ(parsed.switches(), SwitchTokens(switches, &positionals));
    // The parser gives back the paths without their quotes, so the plain constants are what it
    // must yield.
    positionals.push_back(kArchive.toStdString());
    positionals.push_back(kBase.toStdString());
    EXPECT_EQ(parsed.positionals(), positionals);
    // The '@' marker is not part of the reported response path.
    EXPECT_EQ(parsed.responseFiles(), std::vector<std::string>{kResponse.toStdString()});
}

// Each row is checked twice: the bare switches from CompressionSwitches, and the full line from
// BuildCompressionCommand, both rendered and parsed back.
TEST(CompressionSwitches, EveryRowExactlyAndReadBackByTheParser)
{
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.name);
        // Dereferencing is sound here because every row uses a format from the table; formats
        // outside it are tested apart.
        const ArchiverCommand switches = *CompressionSwitches(row.choices);
        EXPECT_EQ(switches.library(), row.library);
        EXPECT_EQ(switches.render(), QString::fromUtf8(row.switches));

        // The full line is the switches text followed by the quoted archive, the quoted base and
        // the quoted "@"-response path. The switches already end in a blank, so no separator is
        // added.
        const std::optional<ArchiverCommand> command = BuildCompressionCommand(row.choices, kArchive, kBase, kResponse);
        ASSERT_TRUE(command);
        // render returns an empty optional when a part cannot be written inside quotes, so both
        // optionals are asserted before use.
        const std::optional<QString> line = command->render();
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, QString::fromUtf8(row.switches) + QStringLiteral("\"/出力 先/a [1].arc\" \"/元 フォルダ/\" \"@/tmp/zb list.tmp\""));
        ExpectParsesBack(*line, QString::fromUtf8(row.switches));
    }
}

// The base has no final slash here and the line shows "/src/base/", so the builder appends one;
// kBase above already ends in '/' and stays as it is.
TEST(CompressionSwitches, TheWholeLineOfOneRow)
{
    const CompressionChoices choices{.format = Format::Lzh, .subfolders = 1};
    const std::optional<ArchiverCommand> command =
        BuildCompressionCommand(choices, QStringLiteral("/out/a.lzh"), QStringLiteral("/src/base"), QStringLiteral("/tmp/zb1.tmp"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->render(),
              QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"/out/a.lzh\" \"/src/base/\" \"@/tmp/zb1.tmp\""));
}

TEST(CompressionSwitches, EachFormatReachesItsModule)
{
    // Eleven formats reach six modules: Tar, Tgz and Tbz share the Tar prefix, Gza and Bza share
    // Bga, and both SevenZip and ZipThroughSevenZip use SevenZip.
    const std::pair<Format, ArchiverPrefix> formats[] = {
        {Format::Lzh, ArchiverPrefix::Unlha}, {Format::Zip, ArchiverPrefix::Zip}, {Format::Cab, ArchiverPrefix::Cab},
        {Format::Tar, ArchiverPrefix::Tar}, {Format::Tgz, ArchiverPrefix::Tar}, {Format::Tbz, ArchiverPrefix::Tar},
        {Format::Gza, ArchiverPrefix::Bga}, {Format::Bza, ArchiverPrefix::Bga}, {Format::Yz1, ArchiverPrefix::Yz1},
        {Format::SevenZip, ArchiverPrefix::SevenZip}, {Format::ZipThroughSevenZip, ArchiverPrefix::SevenZip},
    };
    for (const auto &[format, library] : formats) {
        // Only the format is set; every other choice keeps its default, which is enough to choose
        // the module.
        const std::optional<ArchiverCommand> command = CompressionSwitches({.format = format});
        ASSERT_TRUE(command) << static_cast<int>(format);
        EXPECT_EQ(command->library(), library) << static_cast<int>(format);
    }
    // Values outside the table give no command, and BuildCompressionCommand passes that on as an
    // empty optional instead of a line.
    for (const int outside : {-1, 11, 878})
        EXPECT_FALSE(CompressionSwitches({.format = static_cast<Format>(outside)})) << outside;
    EXPECT_FALSE(BuildCompressionCommand({.format = static_cast<Format>(11)}, kArchive, kBase, kResponse));
}

TEST(CompressionSwitches, EverySevenZipLevelBand)
{
    // The bands map a level to -mx as 0 to 0, 1–2 to 1, 3–5 to 5, 6–7 to 7 and 8–9 to 9; for
    // example level 4 gives "-mx=5 ".
    const char *const bands[] = {"-mx=0 ", "-mx=1 ", "-mx=1 ", "-mx=5 ", "-mx=5 ",
                                 "-mx=5 ", "-mx=7 ", "-mx=7 ", "-mx=9 ", "-mx=9 "};
    for (int level = 0; level < 10; ++level) {
        // With the other members at their defaults the prefix is fixed: subfolders 0 gives "-r-",
        // solid7z 0 gives "-ms=off" and header7z 1 gives the two header switches "on".
        const CompressionChoices choices{.format = Format::SevenZip, .settings = {.sevenZipLevel = level}};
        EXPECT_EQ(CompressionSwitches(choices)->render(),
                  QStringLiteral("a -t7z -r- -ms=off -mhc=on -mhcf=on ") + QString::fromLatin1(bands[level]))
            << level;
    }
    // Levels outside 0..9 fall back to -mx=5, the same as the stored default of 5.
    for (const int other : {-1, 10, 99}) {
        const CompressionChoices choices{.format = Format::SevenZip, .settings = {.sevenZipLevel = other}};
        EXPECT_TRUE(CompressionSwitches(choices)->render()->endsWith(QStringLiteral(" -mx=5 "))) << other;
    }
}

TEST(CompressionSwitches, EveryZipLevelThroughSevenZip)
{
    // Level 0 stores; levels 1–5 use -mx=5 with fast bytes rising from 8 to 56 and one or two
    // passes; levels 6–9 use -mx=9 with three passes. The default text "6" therefore gives "-mx=9
    // -mfb=64 -mpass=3".
    const char *const levels[] = {
        "-mx=0 ",
        "-mx=5 -mfb=8 -mpass=1 ",   "-mx=5 -mfb=16 -mpass=1 ",  "-mx=5 -mfb=32 -mpass=1 ",
        "-mx=5 -mfb=40 -mpass=2 ",  "-mx=5 -mfb=56 -mpass=2 ",  "-mx=9 -mfb=64 -mpass=3 ",
        "-mx=9 -mfb=80 -mpass=3 ",  "-mx=9 -mfb=120 -mpass=3 ", "-mx=9 -mfb=160 -mpass=3 ",
    };
    for (int level = 0; level < 10; ++level) {
        const CompressionChoices choices{.format = Format::ZipThroughSevenZip,
                                         .settings = {.zipLevel = QString::number(level)}};
        // The level text goes through QString::number, so each level is checked in its plain form;
        // the row using "07" shows that a leading zero reads as level 7.
        EXPECT_EQ(CompressionSwitches(choices)->render(), QStringLiteral("a -tzip -r- ") + QString::fromLatin1(levels[level]))
            << level;
    }
    // Text that is no level from 0 to 9 ("10", "-1", "x") gives the same switches as level 0, a
    // stored ZIP.
    for (const char *other : {"10", "-1", "x"}) {
        const CompressionChoices choices{.format = Format::ZipThroughSevenZip,
                                         .settings = {.zipLevel = QString::fromLatin1(other)}};
        EXPECT_EQ(CompressionSwitches(choices)->render(), QStringLiteral("a -tzip -r- -mx=0 ")) << other;
    }
}

TEST(CompressionSwitches, APasswordThatCannotBeWrittenStopsTheCommand)
{
    // The password holds quotes, so putting it in "-p..." would split the argument into extra
    // switches.
    const CompressionChoices choices{.format = Format::Yz1, .kind = Kind::Password,
                                     .yz1Password = QStringLiteral("a\" -x \"b")};
    // The command itself is built, so dereferencing is sound; only render refuses and returns an
    // empty optional.
    EXPECT_FALSE(BuildCompressionCommand(choices, kArchive, kBase, kResponse)->render());
}

TEST(CompressionSettingsTest, DefaultsWhenNothingIsStored)
{
    // An empty store, so every field shows the default ReadCompressionSettings supplies.
    test::MemorySettings store;
    const CompressionSettings s = ReadCompressionSettings(store);
    const CompressionSettings d = Defaults();
    EXPECT_EQ(s.addNewFile, 0);
    EXPECT_EQ(s.addSysFile, 1);
    EXPECT_EQ(s.lzhLevel, 5);
    EXPECT_EQ(s.zipLevel, QStringLiteral("6"));
    EXPECT_EQ(s.cabLevel, QStringLiteral("18"));
    EXPECT_EQ(s.cabType, 0);
    EXPECT_EQ(s.multiVolume, 0);
    EXPECT_EQ(s.volumeSize, QStringLiteral("1423"));
    EXPECT_EQ(s.tarLevel, QStringLiteral("6"));
    EXPECT_EQ(s.bgaLevel, QStringLiteral("6"));
    EXPECT_FALSE(s.yz1PublicKey);
    EXPECT_EQ(s.solid7z, 0);
    EXPECT_EQ(s.header7z, 1);
    EXPECT_EQ(s.sevenZipLevel, 5);
    // The plain value's defaults are the store's.
    EXPECT_EQ(d.addSysFile, s.addSysFile);
    EXPECT_EQ(d.zipLevel, s.zipLevel);
    EXPECT_EQ(d.volumeSize, s.volumeSize);
    EXPECT_EQ(d.header7z, s.header7z);
    EXPECT_EQ(d.sevenZipLevel, s.sevenZipLevel);
}

TEST(CompressionSettingsTest, LevelsKeepTheirStoredText)
{
    // Integer fields are parsed, while level and volume texts are kept exactly as stored, leading
    // zeros and the leading blank of " 9" included.
    test::MemorySettings store;
    store.values = {{"AddNewFile", "1"}, {"AddSysFile", "0"}, {"CmpValueLzh", "7"}, {"CmpValueZip", "07"},
                    {"CmpValueCab", "021"}, {"CabType", "1"}, {"MultiVolume", "3"}, {"VolumeSize", "02000"},
                    {"CmpValueTar", " 9"}, {"CmpValueBga", "04"}, {"Solid7z", "1"}, {"Header7z", "0"},
                    {"CmpValue7z", "8"}};
    // These stored texts show up unchanged in the switches: "07" gives "-07" for Zip32j and
    // "01440" gives "-v:01440" for CAB.
    const CompressionSettings s = ReadCompressionSettings(store);
    EXPECT_EQ(s.addNewFile, 1);
    EXPECT_EQ(s.addSysFile, 0);
    EXPECT_EQ(s.lzhLevel, 7);
    EXPECT_EQ(s.zipLevel, QStringLiteral("07"));
    EXPECT_EQ(s.cabLevel, QStringLiteral("021"));
    EXPECT_EQ(s.cabType, 1);
    EXPECT_EQ(s.multiVolume, 3);
    EXPECT_EQ(s.volumeSize, QStringLiteral("02000"));
    EXPECT_EQ(s.tarLevel, QStringLiteral(" 9"));
    EXPECT_EQ(s.bgaLevel, QStringLiteral("04"));
    EXPECT_EQ(s.solid7z, 1);
    EXPECT_EQ(s.header7z, 0);
    EXPECT_EQ(s.sevenZipLevel, 8);
}

TEST(CompressionSettingsTest, PublicKeyEncryptionIsAnythingButTheNumberZero)
{
    // PubCrypt is false only when its text reads as the number zero, including " 0 " and "0.0";
    // "0.4", words and any other text count as true.
    const std::pair<const char *, bool> cases[] = {
        {"0", false}, {" 0 ", false}, {"0.0", false}, {"1", true}, {"-1", true},
        {"0.4", true}, {"x", true}, {"", true}, {"True", true},
    };
    for (const auto &[text, publicKey] : cases) {
        test::MemorySettings store;
        store.values.insert(QStringLiteral("PubCrypt"), QString::fromLatin1(text));
        // The text is printed in quotes so a failing case with blanks stays readable.
        EXPECT_EQ(ReadCompressionSettings(store).yz1PublicKey, publicKey) << '"' << text << '"';
    }
}

// Whole compressions: the recording module under every name that makes
// archives, temporary files in a folder of the test's own.
class CompressionCalls : public ::testing::Test {
protected:
    // TMPDIR is pointed at the test's own folder so the response files land where leftInTmp can
    // find them. The log is cleared last so that installing the modules leaves no entry.
    void SetUp() override
    {
        oldTmpDir_ = qgetenv("TMPDIR");
        // Whether TMPDIR was set is kept apart from its value, so that TearDown can tell an unset
        // variable from an empty one.
        hadTmpDir_ = qEnvironmentVariableIsSet("TMPDIR");
        QDir().mkpath(tmp());
        qputenv("TMPDIR", QFile::encodeName(tmp()));
        // The recording module is installed under each of the seven module names that make
        // archives, so every format reaches a module that records its calls.
        t.installModules({QStringLiteral("unlha32.dll"), QStringLiteral("Zip32j.dll"), QStringLiteral("cab32.dll"),
                          QStringLiteral("tar32.dll"), QStringLiteral("bga32.dll"), QStringLiteral("Yz1.dll"),
                          QStringLiteral("7-zip32.dll")});
        recorder.clearLog();
    }
    void TearDown() override
    {
        // TMPDIR is put back even after tests that point it at a missing folder, so the change
        // does not reach later tests.
        if (hadTmpDir_)
            qputenv("TMPDIR", oldTmpDir_);
        else
            qunsetenv("TMPDIR");
    }

    // Temporary files are written here through the TMPDIR set in SetUp.
    QString tmp() const { return t.folder(QStringLiteral("tmp")); }
    // Hidden and system files are listed too, so a response file left under any name is found.
    QStringList leftInTmp() const { return QDir(tmp()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    // Runs one compression with the fixed base "/base/dir", the file list kList, owner kOwner and
    // kTitle; the settings are read from t.settings on each run, so a test can change them between
    // calls.
    int32_t run(Format format, Kind kind = Kind::Normal, Decision decision = Decision::None,
                bool selfExtracting = false, const QString &name = QStringLiteral("a.arc"))
    {
        return RunCompression(t.env, dest, name, QStringLiteral("/base/dir"), kList, format, kind, kOwner, 1, 1,
                              decision, kTitle, selfExtracting);
    }

    // The text the YZ1 password dialog gives back when it answers 0.
    void scriptYz1PasswordText(const QString &text)
    {
        // Appends a tab-separated line to the recorder's script naming the dialog and the text it
        // gives back; the answer code itself is set apart through recorder.result.
        QFile script(recorder.scriptPath());
        ASSERT_TRUE(script.open(QIODevice::Append));
        script.write((QStringLiteral("text\tYz1PasswordDialog\t") + text + QLatin1Char('\n')).toUtf8());
    }

    // Takes the text after the first "\"@" and drops the closing quote, for example "...
    // \"@/tmp/x/zb1.tmp\"" gives "/tmp/x/zb1.tmp"; the response path must be the last quoted part
    // of cmd.
    static QString ResponsePath(const test::RecordedCall &call)
    {
        return call.field(QStringLiteral("cmd")).section(QStringLiteral("\"@"), 1).chopped(1);
    }

    // The handle and its text form as the recorder writes it, so the owner field can be compared
    // as a string.
    const WindowHandle kOwner = reinterpret_cast<WindowHandle>(quintptr{0x5a20});
    const QString kOwnerText = QStringLiteral("0x5a20");
    const QString kTitle = QStringLiteral("Zelkobar - 書庫作成");
    // The list handed to RunCompression starts with CRLF and separates quoted names with CRLF; the
    // response file holds the same text plus one final CRLF.
    const QString kList = QStringLiteral("\r\n\"a.txt\"\r\n\"sub/*\"");
    const QString kListFile = QStringLiteral("\r\n\"a.txt\"\r\n\"sub/*\"\r\n");
    Recorder recorder;
    TestEnv t;
    // Initialized from t, so it relies on t being declared, and so constructed, before it. It ends
    // in '/', which lets file names be appended directly, as in dest + "a.arc".
    QString dest = t.folder(QStringLiteral("out/"));

private:
    // Holds TMPDIR as found before SetUp changed it; TearDown restores it only when hadTmpDir_ is
    // true.
    QByteArray oldTmpDir_;
    bool hadTmpDir_ = false;
};

TEST_F(CompressionCalls, OneCallWithTheWholeLineAndTheResponseFileWhichIsGoneAfterwards)
{
    // One LZH compression: a single Unlha call, the response file under the test's tmp folder, the
    // exact line, the owner, the file's content, and no file or prompt left afterwards.
    EXPECT_EQ(run(Format::Lzh), 0);
    EXPECT_EQ(recorder.functions(), QStringList{QStringLiteral("Unlha")});
    const QList<test::RecordedCall> calls = recorder.calls(QStringLiteral("Unlha"));
    ASSERT_EQ(calls.size(), 1);
    const QString path = ResponsePath(calls[0]);
    // Shows that the response file follows TMPDIR.
    EXPECT_TRUE(path.startsWith(tmp() + QLatin1Char('/'))) << path.toStdString();
    EXPECT_EQ(calls[0].field(QStringLiteral("cmd")),
              QStringLiteral("a -jm2 -x1 -jsz1 -jss1 -z0 -a1 -r2 \"") + dest + QStringLiteral("a.arc\" \"/base/dir/\" \"@")
                  + path + QLatin1Char('"'));
    EXPECT_EQ(calls[0].field(QStringLiteral("owner")), kOwnerText);
    // The recorder keeps the response file's content from the time of the call, which is the only
    // way to check it because the file is removed afterwards.
    EXPECT_EQ(calls[0].responseFiles, QStringList{kListFile});
    // The response file is deleted once the call returns.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(leftInTmp().isEmpty()) << leftInTmp().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(t.prompts.shown.isEmpty());
}

TEST_F(CompressionCalls, EachFormatCallsItsModuleOnce)
{
    const std::pair<Format, const char *> formats[] = {
        {Format::Lzh, "Unlha"}, {Format::Zip, "Zip"}, {Format::Cab, "Cab"}, {Format::Tar, "Tar"},
        {Format::Tgz, "Tar"}, {Format::Tbz, "Tar"}, {Format::Gza, "Bga"}, {Format::Bza, "Bga"},
        {Format::Yz1, "Yz1"}, {Format::SevenZip, "SevenZip"}, {Format::ZipThroughSevenZip, "SevenZip"},
    };
    for (const auto &[format, function] : formats) {
        // Cleared on each pass so functions() lists only this format's call.
        recorder.clearLog();
        EXPECT_EQ(run(format), 0) << function;
        EXPECT_EQ(recorder.functions(), QStringList{QString::fromLatin1(function)}) << static_cast<int>(format);
    }
    EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(CompressionCalls, TheSwitchesFollowTheStoredSettings)
{
    // Assignment replaces the whole store, so each run sees only the keys given for it and
    // defaults for the rest.
    t.settings.values = {{"AddNewFile", "1"}, {"CmpValueZip", "07"}};
    run(Format::Zip);
    t.settings.values = {{"AddSysFile", "0"}, {"CabType", "1"}, {"CmpValueCab", "021"}};
    run(Format::Cab);
    t.settings.values = {{"Solid7z", "1"}, {"Header7z", "0"}, {"CmpValue7z", "7"}};
    run(Format::SevenZip);
    t.settings.values = {{"MultiVolume", "3"}, {"VolumeSize", "01440"}};
    run(Format::Cab, Kind::MultiVolume);
    // AddNewFile=1 turns the verb into "-u", and the stored text "07" becomes the level switch as
    // it stands.
    EXPECT_TRUE(recorder.calls(QStringLiteral("Zip"))[0].field(QStringLiteral("cmd")).startsWith(QStringLiteral("-u -r -S -D -07 \"")));
    EXPECT_TRUE(recorder.calls(QStringLiteral("Cab"))[0].field(QStringLiteral("cmd")).startsWith(QStringLiteral("-a -g -r -ml021 \"")));
    EXPECT_TRUE(recorder.calls(QStringLiteral("SevenZip"))[0].field(QStringLiteral("cmd"))
                    .startsWith(QStringLiteral("a -t7z -r0 -ms=on -mhc=off -mhcf=off -mx=7 \"")));
    // Index 1 is the second CAB run, the multi-volume one, whose volume size is the stored text
    // "01440".
    EXPECT_TRUE(recorder.calls(QStringLiteral("Cab"))[1].field(QStringLiteral("cmd")).startsWith(QStringLiteral("-a -r -v:01440 -mz \"")));
}

TEST_F(CompressionCalls, TheCallIsFramedWithTheTitleAndTheArchive)
{
    // Each clock reading moves by this step, so the progress callback arrives after the window's
    // delay and gives one report.
    t.clock.step = 100000;  // every progress report comes after the window's delay
    recorder.callback(QStringLiteral("Tar"), QStringLiteral("progress"), {QStringLiteral("a.txt"), QStringLiteral("1"), QStringLiteral("2")});
    run(Format::Tgz, Kind::Normal, Decision::None, false, QStringLiteral("b.tgz"));
    ASSERT_EQ(t.hostUi.reports.size(), 1);
    EXPECT_EQ(t.hostUi.reports[0].title, kTitle);
    // The report carries the archive's file name alone, not the destination folder.
    EXPECT_EQ(t.hostUi.reports[0].archive, QStringLiteral("b.tgz"));
}

TEST_F(CompressionCalls, TheModulesResultIsReturnedAndZipNothingToDoIsSuccess)
{
    // The module's result comes back unchanged; only Zip32j's 12 is turned into 0, while 12 from
    // Unlha or from 7-zip32 making a ZIP stays 12.
    recorder.result(QStringLiteral("Unlha"), 32777);
    EXPECT_EQ(run(Format::Lzh), 32777);
    recorder.result(QStringLiteral("Unlha"), 12);
    EXPECT_EQ(run(Format::Lzh), 12);
    recorder.result(QStringLiteral("Zip"), 12);
    EXPECT_EQ(run(Format::Zip), 0);
    recorder.result(QStringLiteral("Zip"), 11);
    EXPECT_EQ(run(Format::Zip), 11);
    recorder.result(QStringLiteral("SevenZip"), 12);
    EXPECT_EQ(run(Format::ZipThroughSevenZip), 12);
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(CompressionCalls, AFormatOutsideTheTableMakesNoCallButTheResponseFileIsWrittenAndRemoved)
{
    // The format is checked only after the response file is written, and the file is removed
    // again, so nothing is left and no call or prompt results.
    EXPECT_EQ(run(static_cast<Format>(11)), kCompressionNotStarted);
    EXPECT_EQ(run(static_cast<Format>(-1)), kCompressionNotStarted);
    EXPECT_TRUE(recorder.calls().isEmpty());
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    EXPECT_TRUE(leftInTmp().isEmpty());

    // The list is written before the format is looked at: without a
    // temporary folder the write fails and says so.
    qputenv("TMPDIR", QFile::encodeName(t.folder(QStringLiteral("no such folder"))));
    // With TMPDIR pointing at a folder that does not exist, writing the list fails first and shows
    // one error prompt with the run's title.
    EXPECT_EQ(run(static_cast<Format>(11)), kCompressionNotStarted);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("処理途中でエラーが発生しました。"));
    EXPECT_EQ(t.prompts.shown[0].title, kTitle);
}

TEST_F(CompressionCalls, WithoutAResponseFileNothingIsCalled)
{
    // The same failed write with a valid format: the module is never called.
    qputenv("TMPDIR", QFile::encodeName(t.folder(QStringLiteral("no such folder"))));
    EXPECT_EQ(run(Format::Lzh), kCompressionNotStarted);
    EXPECT_TRUE(recorder.calls().isEmpty());
    EXPECT_EQ(t.prompts.shown.size(), 1);
}

TEST_F(CompressionCalls, AModuleThatCannotBeCalledCountsAsZero)
{
    // The module file is replaced by bytes that cannot be loaded.
    QFile::remove(t.folders.program + QStringLiteral("/cab32.dll"));
    QFile junk(t.folders.program + QStringLiteral("/cab32.dll"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an object");
    junk.close();
    // A module that cannot be loaded or called gives 0 rather than an error, with no call recorded
    // and the response file still removed.
    EXPECT_EQ(run(Format::Cab), 0);
    EXPECT_TRUE(recorder.calls().isEmpty());
    EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(CompressionCalls, AnUnwritableCommandIsNotSent)
{
    // A quote in the archive name makes the line unwritable: ARCHIVER_ERROR_COMMAND comes back,
    // nothing is sent and the response file is removed.
    EXPECT_EQ(run(Format::Lzh, Kind::Normal, Decision::None, false, QStringLiteral("a\"b.lzh")), ARCHIVER_ERROR_COMMAND);
    EXPECT_TRUE(recorder.calls().isEmpty());
    EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(CompressionCalls, TheYz1PasswordIsAskedAndSentQuoted)
{
    // Answer 0 with no scripted text, so the dialog gives back the recorder's own text,
    // "recorded".
    recorder.result(QStringLiteral("Yz1PasswordDialog"), 0);
    EXPECT_EQ(run(Format::Yz1, Kind::Password), 0);
    // The dialog comes first with the same owner handle, then the Yz1 call; the password is quoted
    // as one token "-p...".
    EXPECT_EQ(recorder.functions(), (QStringList{QStringLiteral("Yz1PasswordDialog"), QStringLiteral("Yz1")}));
    EXPECT_EQ(recorder.calls(QStringLiteral("Yz1PasswordDialog"))[0].field(QStringLiteral("owner")), kOwnerText);
    const test::RecordedCall call = recorder.calls(QStringLiteral("Yz1"))[0];
    EXPECT_TRUE(call.field(QStringLiteral("cmd")).startsWith(QStringLiteral("c -i0 -x1 -r2 \"-precorded\" \""))) << call.field(QStringLiteral("cmd")).toStdString();
    // Left for the caller, which clears it after the call.
    EXPECT_EQ(t.state.yz1.pending, QStringLiteral("recorded"));

    // Public-key encryption: "-P", also for a stored value that is no number.
    for (const char *stored : {"1", "yes"}) {
        // The script appended by scriptYz1PasswordText is not cleared here; each pass appends a
        // new line before its run.
        recorder.clearLog();
        // Both "1" and a word such as "yes" turn on public-key encryption, which changes the
        // switch from "-p" to "-P".
        t.settings.values.insert(QStringLiteral("PubCrypt"), QString::fromLatin1(stored));
        scriptYz1PasswordText(QStringLiteral("two words"));
        EXPECT_EQ(run(Format::Yz1, Kind::Password), 0);
        const QString cmd = recorder.calls(QStringLiteral("Yz1"))[0].field(QStringLiteral("cmd"));
        // The password with a blank stays in one quoted token, so the parser reads it back whole
        // as the value of "-P".
        EXPECT_TRUE(cmd.startsWith(QStringLiteral("c -i0 -x1 -r2 \"-Ptwo words\" \""))) << cmd.toStdString();
        arc::CommandLine parsed;
        ASSERT_EQ(arc::CommandLine::Parse(cmd.toStdString(), &parsed), 0);
        EXPECT_EQ(parsed.value("-P"), std::optional<std::string>("two words"));
    }
    EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(CompressionCalls, ACancelledYz1PasswordDialogStopsSilently)
{
    // A leftover pending password is set up to show that a cancelled run clears it.
    t.state.yz1.pending = QStringLiteral("old");
    recorder.result(QStringLiteral("Yz1PasswordDialog"), 1);
    // Answer 1 is a cancel: kCompressionFailedReported with no prompt and no module call.
    EXPECT_EQ(run(Format::Yz1, Kind::Password), kCompressionFailedReported);
    EXPECT_EQ(recorder.functions(), QStringList{QStringLiteral("Yz1PasswordDialog")});
    EXPECT_TRUE(t.prompts.shown.isEmpty());
    EXPECT_TRUE(t.state.yz1.pending.isEmpty());
    EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(CompressionCalls, AnEmptyYz1PasswordIsReported)
{
    t.state.yz1.pending = QStringLiteral("old");
    // Answer 0 with an empty scripted text is taken as no password: one prompt with the run's
    // title, the pending value cleared and the module never called.
    recorder.result(QStringLiteral("Yz1PasswordDialog"), 0);
    scriptYz1PasswordText(QString());
    EXPECT_EQ(run(Format::Yz1, Kind::Password), kCompressionFailedReported);
    EXPECT_EQ(recorder.functions(), QStringList{QStringLiteral("Yz1PasswordDialog")});
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("ﾊﾟｽﾜｰﾄﾞが入力されませんでした。\r\n書庫の作成を中止します。"));
    EXPECT_EQ(t.prompts.shown[0].title, kTitle);
    EXPECT_TRUE(t.state.yz1.pending.isEmpty());
    EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(CompressionCalls, AYz1ArchiveWithoutPasswordAsksNothingAndClearsThePendingOne)
{
    // The dialog answer is set, but only the Password kind asks, so it must not appear; the
    // pending value is still cleared.
    t.state.yz1.pending = QStringLiteral("old");
    recorder.result(QStringLiteral("Yz1PasswordDialog"), 0);
    EXPECT_EQ(run(Format::Yz1), 0);
    EXPECT_EQ(recorder.functions(), QStringList{QStringLiteral("Yz1")});
    EXPECT_TRUE(recorder.calls(QStringLiteral("Yz1"))[0].field(QStringLiteral("cmd")).startsWith(QStringLiteral("c -i0 -x1 -r2 \"")));
    EXPECT_TRUE(t.state.yz1.pending.isEmpty());
}

TEST_F(CompressionCalls, AddingToASolid7zArchiveIsReported)
{
    // 0x8019 from the module on an addition, with a compressed size of -1, is what makes the run
    // report a solid archive.
    recorder.result(QStringLiteral("SevenZip"), 0x8019);
    recorder.result(QStringLiteral("SevenZipGetArcCompressedSizeEx"), -1);
    // The run returns kCompressionFailedReported instead of the module's 0x8019, after showing one
    // prompt that quotes the archive name.
    EXPECT_EQ(run(Format::SevenZip, Kind::Normal, Decision::Add, false, QStringLiteral("書庫.7z")), kCompressionFailedReported);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("\"書庫.7z\" はｿﾘｯﾄﾞﾓｰﾄﾞで圧縮されています。\r\n 追加圧縮できません。"));
    EXPECT_EQ(t.prompts.shown[0].title, kTitle);
    EXPECT_EQ(recorder.functions(), (QStringList{QStringLiteral("SevenZip"), QStringLiteral("SevenZipOpenArchive"),
                                                 QStringLiteral("SevenZipCloseArchive")}));
    const test::RecordedCall open = recorder.calls(QStringLiteral("SevenZipOpenArchive"))[0];
    // The archive is opened from the full destination path in mode 0 with the run's owner, then
    // closed again.
    EXPECT_EQ(open.field(QStringLiteral("path")), dest + QStringLiteral("書庫.7z"));
    EXPECT_EQ(open.field(QStringLiteral("mode")), QStringLiteral("0"));
    EXPECT_EQ(open.field(QStringLiteral("owner")), kOwnerText);
    EXPECT_TRUE(leftInTmp().isEmpty());
}

TEST_F(CompressionCalls, AFailedAdditionToANonSolid7zArchiveKeepsTheModulesResult)
{
    recorder.result(QStringLiteral("SevenZip"), 0x8019);
    // A compressed size other than -1 means the archive is not solid, so the module's code is
    // returned and no prompt is shown.
    recorder.result(QStringLiteral("SevenZipGetArcCompressedSizeEx"), 4096);
    EXPECT_EQ(run(Format::SevenZip, Kind::Normal, Decision::Add), 0x8019);
    EXPECT_EQ(recorder.calls(QStringLiteral("SevenZipOpenArchive")).size(), 1);
    EXPECT_TRUE(t.prompts.shown.isEmpty());

    // An archive that cannot be opened is not taken for a solid one.
    recorder.result(QStringLiteral("SevenZipGetArcCompressedSizeEx"), -1);
    // Even with a size of -1, an open that fails (result 1) keeps the module's code and shows no
    // prompt.
    recorder.result(QStringLiteral("SevenZipOpenArchive"), 1);
    EXPECT_EQ(run(Format::SevenZip, Kind::Normal, Decision::Add), 0x8019);
    EXPECT_TRUE(t.prompts.shown.isEmpty());
}

TEST_F(CompressionCalls, OnlyAFailedAdditionTo7zOpensTheArchive)
{
    // The size answer alone would report a solid archive, so each case below shows the archive is
    // opened only after a failed 7Z addition.
    recorder.result(QStringLiteral("SevenZipGetArcCompressedSizeEx"), -1);
    // Success.
    EXPECT_EQ(run(Format::SevenZip, Kind::Normal, Decision::Add), 0);
    // A failure that was no addition.
    recorder.result(QStringLiteral("SevenZip"), 0x8019);
    EXPECT_EQ(run(Format::SevenZip, Kind::Normal, Decision::Overwrite), 0x8019);
    EXPECT_EQ(run(Format::SevenZip, Kind::Normal, Decision::None), 0x8019);
    // A failed addition to a ZIP made by the same module.
    EXPECT_EQ(run(Format::ZipThroughSevenZip, Kind::Normal, Decision::Add), 0x8019);
    EXPECT_TRUE(recorder.calls(QStringLiteral("SevenZipOpenArchive")).isEmpty());
    EXPECT_TRUE(t.prompts.shown.isEmpty());
}

TEST_F(CompressionCalls, ASelfExtracting7zUsesTheSfxModuleFound)
{
    // No sfx module is installed yet, so the plain "-sfx" is used.
    run(Format::SevenZip, Kind::Normal, Decision::None, true);
    t.installModules({QStringLiteral("7z.sfx")});
    // With 7z.sfx installed it is named after -sfx.
    run(Format::SevenZip, Kind::Normal, Decision::None, true);
    t.installModules({QStringLiteral("7zC.sfx")});
    // 7zC.sfx is preferred once both are present.
    run(Format::SevenZip, Kind::Normal, Decision::None, true);
    // Adding to an existing archive drops the -sfx switch even when a self-extracting archive is
    // asked for.
    run(Format::SevenZip, Kind::Normal, Decision::Add, true);
    // The log is never cleared here, so all four runs are in order.
    const QList<test::RecordedCall> calls = recorder.calls(QStringLiteral("SevenZip"));
    ASSERT_EQ(calls.size(), 4);
    EXPECT_TRUE(calls[0].field(QStringLiteral("cmd")).startsWith(QStringLiteral("a -t7z -sfx -r0 ")));
    EXPECT_TRUE(calls[1].field(QStringLiteral("cmd")).startsWith(QStringLiteral("a -t7z -sfx7z.sfx -r0 ")));
    EXPECT_TRUE(calls[2].field(QStringLiteral("cmd")).startsWith(QStringLiteral("a -t7z -sfx7zC.sfx -r0 ")));
    EXPECT_TRUE(calls[3].field(QStringLiteral("cmd")).startsWith(QStringLiteral("a -t7z -r0 ")));
}

}  // namespace
}  // namespace zb
