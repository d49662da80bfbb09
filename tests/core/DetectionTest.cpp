/*
 * Tests for archive detection: FirstLineHead and ZipHeadCheck read a short, upper-cased head of a
 * file, QuickArchiveType asks the installed archiver modules in a fixed order and takes the first
 * acceptance, and ClassifyArchive turns the head and the modules' answers into a type code. Each
 * test installs recording modules through TestEnv, scripts their answers on a Recorder and writes
 * the file in a TempTree. It then checks the returned string and, where order matters, the
 * recorder's log of calls. A scripted answer stays on a Recorder until it is scripted again, so
 * the steps within one test build on each other.
 */
#include "core/Detection.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

using test::Recorder;
using test::TempTree;
using test::TestEnv;

// The nine module file names the program knows. Tests install all of them, or all but a few, to
// see how a missing module changes the answer.
const QStringList kAllModules = {
    QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll"), QStringLiteral("cab32.dll"),
    QStringLiteral("tar32.dll"),   QStringLiteral("bga32.dll"),   QStringLiteral("unrar32.dll"),
    QStringLiteral("unrar.dll"),   QStringLiteral("Yz1.dll"),     QStringLiteral("7-zip32.dll")};

// Returns kAllModules without the given names. removeAll drops every copy of a name, and a name
// that is not in the list is ignored.
QStringList AllModulesBut(const QStringList &missing)
{
    QStringList names = kAllModules;
    for (const QString &name : missing)
        names.removeAll(name);
    return names;
}

TEST(Detection, FirstLineHead)
{
    TempTree tree;
    // The expected head holds at most 15 bytes, is upper-cased and stops before the first carriage
    // return. In the first case 'PK', two bytes, a space and 'REST OF TH' make 15 bytes. A file
    // that starts with CR yields an empty head.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"PK\x03\x04 rest of the header and more", "PK\x03\x04 REST OF TH"},
        {"mz\rPK", "MZ"},
        {"abc", "ABC"},
        {"", ""},
        {"\r-lh5-", ""},
    };
    for (const auto &[content, head] : cases)
        EXPECT_EQ(FirstLineHead(tree.file(QStringLiteral("f"), content)), head) << content.constData();
    // A file that does not exist gives an empty head rather than an error.
    EXPECT_EQ(FirstLineHead(tree.path(QStringLiteral("missing"))), QByteArray());
}

TEST(Detection, ZipHeadCheck)
{
    TempTree tree;
    // ZIP is reported when 'PK' or 'MZ' appears in the head. The second file has 'mz' inside its
    // first 15 bytes, and upper-casing turns it into 'MZ'.
    EXPECT_EQ(ZipHeadCheck(tree.file(QStringLiteral("a"), "PK\x03\x04")), QStringLiteral("ZIP"));
    EXPECT_EQ(ZipHeadCheck(tree.file(QStringLiteral("b"), "text with mz in it")), QStringLiteral("ZIP"));
    // Here 'PK' starts at the sixteenth byte, just past the head, so no type is given.
    EXPECT_EQ(ZipHeadCheck(tree.file(QStringLiteral("c"), "0123456789abcdePK")), QString());
    EXPECT_EQ(ZipHeadCheck(tree.file(QStringLiteral("d"), "")), QString());
}

TEST(Detection, QuickTypeAsksTheModulesInOrderAndStopsAtTheFirst)
{
    Recorder recorder;
    TestEnv t;
    t.installModules(kAllModules);
    TempTree tree;
    const QString path = tree.file(QStringLiteral("x.bin"), "PK\x03\x04");
    // Every check is scripted to accept, and SevenZipGetArchiveType to answer 1, so whichever
    // module is asked first decides. Clearing the log afterwards leaves only the calls that
    // QuickArchiveType makes.
    for (const char *function : {"TarCheckArchive", "CabCheckArchive", "BgaCheckArchive", "UnrarCheckArchive",
                                 "Yz1CheckArchive", "UnZipCheckArchive", "SevenZipCheckArchive",
                                 "UnlhaCheckArchive", "SevenZipGetArchiveType"})
        recorder.result(QString::fromLatin1(function), 1);
    recorder.clearLog();
    EXPECT_EQ(QuickArchiveType(t.archivers, path), QStringLiteral("TAR"));
    // Only Tar32 was called, which shows that it is asked first and that the search stops at the
    // first acceptance.
    EXPECT_EQ(recorder.functions(), QStringList{QStringLiteral("TarCheckArchive")});

    // Each step refused in turn: the next one answers.
    const std::pair<const char *, const char *> steps[] = {
        {"TarCheckArchive", "CAB"}, {"CabCheckArchive", "BGA"}, {"BgaCheckArchive", "RAR"},
        {"UnrarCheckArchive", "YZ1"}, {"Yz1CheckArchive", "ZIP"}, {"UnZipCheckArchive", "7-ZIP"},
        {"SevenZipCheckArchive", "LZH"}, {"UnlhaCheckArchive", ""}};
    // Refusals accumulate because the Recorder keeps each scripted answer. Once Tar and Cab
    // refuse, Bga is the first to accept, and so on until all eight refuse and the result is
    // empty. The list therefore fixes the order Tar, Cab, Bga, Unrar, Yz1, UnZip, SevenZip, Unlha.
    for (const auto &[refused, next] : steps) {
        recorder.result(QString::fromLatin1(refused), 0);
        EXPECT_EQ(QuickArchiveType(t.archivers, path), QString::fromLatin1(next)) << refused;
    }
}

TEST(Detection, QuickTypeConditions)
{
    Recorder recorder;
    TestEnv t;
    t.installModules(kAllModules);
    TempTree tree;
    // The head of plain.bin is '0123456789ABCDEF', so its 'PK' lies past the 15 bytes that are
    // searched. The head of note.txt contains 'MZ' after upper-casing.
    const QString noHead = tree.file(QStringLiteral("plain.bin"), "0123456789abcdefPK");
    const QString mzText = tree.file(QStringLiteral("note.txt"), "a mz in the text");

    // Bga answers -1: not accepted. Unzip32 without "PK"/"MZ" in the head: not ZIP.
    recorder.result(QStringLiteral("BgaCheckArchive"), -1);
    recorder.result(QStringLiteral("UnZipCheckArchive"), 1);
    // No other acceptance is scripted, so nothing is found.
    EXPECT_EQ(QuickArchiveType(t.archivers, noHead), QString());
    // 7-zip32 accepts, but types the file as unknown: on to LZH.
    recorder.result(QStringLiteral("SevenZipCheckArchive"), 1);
    // Unlha32 is scripted with the text mode=1, and the check below confirms that QuickArchiveType
    // called it with that mode.
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 1, QStringLiteral("mode=1"));
    EXPECT_EQ(QuickArchiveType(t.archivers, noHead), QStringLiteral("LZH"));
    ASSERT_FALSE(recorder.calls(QStringLiteral("UnlhaCheckArchive")).isEmpty());
    EXPECT_EQ(recorder.calls(QStringLiteral("UnlhaCheckArchive")).last().field(QStringLiteral("mode")), QStringLiteral("1"));
    // A text whose head has "mz": ZIP only because Unzip32 accepts it.
    EXPECT_EQ(QuickArchiveType(t.archivers, mzText), QStringLiteral("ZIP"));
    recorder.result(QStringLiteral("UnZipCheckArchive"), 0);
    recorder.result(QStringLiteral("UnlhaCheckArchive"), 0);
    // With UnZip32 and Unlha32 now refusing, the only acceptance left is SevenZip's. Its type is
    // still unknown, so there is no result.
    EXPECT_EQ(QuickArchiveType(t.archivers, mzText), QString());
}

TEST(Detection, QuickTypeRarNeedsBothModules)
{
    Recorder recorder;
    TestEnv t;
    // Unrar32 is installed and would accept, but unrar.dll is left out.
    t.installModules(AllModulesBut({QStringLiteral("unrar.dll")}));
    recorder.result(QStringLiteral("UnrarCheckArchive"), 1);
    TempTree tree;
    // QByteArrayLiteral keeps the trailing zero byte. Converting a plain C string to QByteArray
    // would stop at that byte.
    const QString rar = tree.file(QStringLiteral("a.rar"), QByteArrayLiteral("Rar!\x1a\x07\x00"));
    // Without both RAR modules the quick search skips the RAR step entirely, and Unrar32 is never
    // called. ClassifyArchive still reports the RAR content, as RAR_NODLL.
    EXPECT_EQ(QuickArchiveType(t.archivers, rar), QString());
    EXPECT_TRUE(recorder.calls(QStringLiteral("UnrarCheckArchive")).isEmpty());
    EXPECT_EQ(ClassifyArchive(t.archivers, rar), QStringLiteral("RAR_NODLL"));
}

// One ClassifyArchive scenario: the file content, the modules to leave uninstalled, the answers to
// script in order, and the expected type code.
struct ClassifyCase {
    const char *name;
    QByteArray content;
    QStringList missing;                          // modules not installed
    // Each tuple scripts one answer. A non-empty text such as mode=1 ties the answer to calls that
    // carry that field, which lets UnZipCheckArchive accept the first check and refuse the recheck
    // in the case below.
    QList<std::tuple<const char *, int, const char *>> answers;  // function, value, text
    const char *expected;
};

TEST(Detection, ClassifyArchive)
{
    const QString unzipRecheck = QStringLiteral("mode=1");
    // Patterns in the table: each MZ-headed case ends in _EXE, and a missing module gives a _NODLL
    // code judged from the content alone. The Tar32 type number picks among TAR, TAR_BZ2, BZ2 and
    // TAR_GZ_EXE. When Unzip32 refuses the recheck of a self-extracting file, 7-zip32 takes over
    // and the code gains the 7ZIPDll_ prefix. An empty file has no code unless some module accepts
    // it.
    const ClassifyCase cases[] = {
        {"tar.bz2 with Tar32", "BZh91AY&SY", {}, {{"TarGetArchiveType", 6, ""}}, "TAR_BZ2"},
        {"tar.bz2 without Tar32", "BZh91AY&SY", {QStringLiteral("tar32.dll")}, {}, "TAR_NODLL"},
        {"bz2 alone", "BZh91AY&SY", {}, {{"TarGetArchiveType", 7, ""}}, "BZ2"},
        {"self-extracting tgz", QByteArrayLiteral("MZ\x90\x00"), {}, {{"TarGetArchiveType", 2, ""}}, "TAR_GZ_EXE"},
        {"plain tar", "ustar", {}, {{"TarGetArchiveType", 1, ""}}, "TAR"},
        {"zip with Unzip32", "PK\x03\x04", {}, {{"UnZipCheckArchive", 1, ""}}, "ZIP"},
        {"zip with only 7-zip32", "PK\x03\x04",
         {QStringLiteral("unzip32.dll")}, {{"SevenZipGetArchiveType", 1, ""}}, "7ZIPDll_ZIP"},
        {"zip without modules", "PK\x03\x04",
         {QStringLiteral("unzip32.dll"), QStringLiteral("7-zip32.dll")}, {}, "ZIP_NODLL"},
        {"zip sfx, recheck accepts", QByteArrayLiteral("MZ\x90\x00"),
         {}, {{"UnZipCheckArchive", 1, ""}, {"SevenZipGetArchiveType", 1, ""}}, "ZIP_EXE"},
        {"zip sfx, recheck refuses", QByteArrayLiteral("MZ\x90\x00"),
         {}, {{"UnZipCheckArchive", 1, ""}, {"UnZipCheckArchive", 0, "mode=1"}, {"SevenZipGetArchiveType", 1, ""}},
         "7ZIPDll_ZIP_EXE"},
        {"cab", QByteArrayLiteral("MSCF\0\0\0\0"), {}, {{"CabCheckArchive", 1, ""}}, "CAB"},
        {"cab sfx", "MZ\x90", {}, {{"CabCheckArchive", 1, ""}}, "CAB_EXE"},
        {"cab without Cab32", "MSCF", {QStringLiteral("cab32.dll")}, {}, "CAB_NODLL"},
        {"gza sfx", "MZ\x90", {}, {{"BgaCheckArchive", 1, ""}}, "BGA_GZA_EXE"},
        {"bza", "xxxxBZ2", {}, {{"BgaCheckArchive", 2, ""}}, "BGA_BZA"},
        {"gza without Bga32", "xxxxGZIP", {QStringLiteral("bga32.dll")}, {}, "BGA_GZA_NODLL"},
        {"rar without Unrar32", "Rar!\x1a", {QStringLiteral("unrar32.dll")}, {}, "RAR32_NODLL"},
        {"rar", "Rar!\x1a", {}, {{"UnrarCheckArchive", 1, ""}}, "RAR"},
        {"yz1 without Yz1", "yz01", {QStringLiteral("Yz1.dll")}, {}, "YZ1_NODLL"},
        {"7z", "7z\xbc\xaf", {}, {{"SevenZipGetArchiveType", 2, ""}}, "7-ZIP"},
        {"7z sfx", "MZ\x90", {}, {{"SevenZipGetArchiveType", 2, ""}}, "7-ZIP_EXE"},
        {"7z without 7-zip32", "7z\xbc\xaf", {QStringLiteral("7-zip32.dll")}, {}, "7-ZIP_NODLL"},
        {"lzh", QByteArrayLiteral("\x20\x00-lh5-"), {}, {{"UnlhaCheckArchive", 1, ""}}, "LZH"},
        {"lzh whose head ends early", QByteArrayLiteral("\r\x00-lh5-"), {}, {{"UnlhaCheckArchive", 1, ""}}, "LZH"},
        {"lzh sfx", "MZ\x90", {}, {{"UnlhaCheckArchive", 1, ""}}, "LZH_EXE"},
        {"lzh without Unlha32", QByteArrayLiteral("\x20\x00-lh5-"), {QStringLiteral("unlha32.dll")}, {}, "LZH_NODLL"},
        {"empty file", "", {}, {}, ""},
        {"empty file a module accepts", "", {}, {{"UnlhaCheckArchive", 1, ""}}, "LZH"},
    };
    // Each case gets its own Recorder, environment and tree, so no scripted answer or file carries
    // over to the next case.
    for (const ClassifyCase &c : cases) {
        Recorder recorder;
        TestEnv t;
        t.installModules(AllModulesBut(c.missing));
        for (const auto &[function, value, text] : c.answers)
            recorder.result(QString::fromLatin1(function), value, QString::fromLatin1(text));
        TempTree tree;
        const QString path = tree.file(QStringLiteral("file.bin"), c.content);
        EXPECT_EQ(ClassifyArchive(t.archivers, path), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(Detection, SelfExtractingGzaEndsTheClassification)
{
    Recorder recorder;
    TestEnv t;
    t.installModules(kAllModules);
    // Bga32 accepts the MZ file, and nothing else is scripted to accept.
    recorder.result(QStringLiteral("BgaCheckArchive"), 1);
    TempTree tree;
    const QString path = tree.file(QStringLiteral("a.exe"), QByteArrayLiteral("MZ\x90\x00"));
    recorder.clearLog();
    // Once Bga32 names a self-extracting GZA file, the classification returns at once, so the
    // modules after it are never asked.
    EXPECT_EQ(ClassifyArchive(t.archivers, path), QStringLiteral("BGA_GZA_EXE"));
    for (const char *later : {"UnrarCheckArchive", "Yz1CheckArchive", "SevenZipGetArchiveType", "UnlhaCheckArchive"})
        EXPECT_TRUE(recorder.calls(QString::fromLatin1(later)).isEmpty()) << later;
    // Unzip32's busy indication was switched off around its check and on again.
    const QList<test::RecordedCall> cursor = recorder.calls(QStringLiteral("UnZipSetCursorMode"));
    ASSERT_EQ(cursor.size(), 2);
    EXPECT_EQ(cursor[0].field(QStringLiteral("on")), QStringLiteral("0"));
    EXPECT_EQ(cursor[1].field(QStringLiteral("on")), QStringLiteral("-1"));
}

}  // namespace
}  // namespace zb
