/*
 * Tests DetectArchiverLibraries, which searches the system, user and program module folders for
 * the roster's files. It records which files are present and where, counts the archiver modules it
 * found and reads the 7-zip32 version. PutRosterFile places real recording modules or plain
 * support files into one of those folders, and the Recorder logs any call made into a module. Each
 * test then checks the count returned and the flags in t.archivers.availability.
 */
#include "core/LibraryDetection.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "TempTree.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::Recorder;
using test::TestEnv;

enum class Place { System, User, Program };

// Puts a roster file into one of the three module folders: a copy of the
// recording module for modules, a plain file for support files.
void PutRosterFile(TestEnv &t, Place place, const QString &fileName)
{
    const QString folder = place == Place::System ? t.folders.systemModules
        : place == Place::User                    ? t.folders.userModules
                                                  : t.folders.program;
    // A name ending in .dll, in any case, gets a loadable copy of the recording module, and any
    // other name gets a plain file of dummy bytes. If ASSERT_TRUE fails, it returns only from this
    // helper, not from the calling test.
    if (fileName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        Recorder::Install(folder, fileName);
    } else {
        QFile file(folder + QLatin1Char('/') + fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("support file");
    }
}

// The nine archiver modules that count toward the total.
const char *const kNine[] = {"unlha32.dll", "unzip32.dll", "cab32.dll", "tar32.dll", "bga32.dll",
                             "unrar32.dll", "unrar.dll", "Yz1.dll", "7-zip32.dll"};

TEST(LibraryDetection, NothingInstalled)
{
    Recorder recorder;
    TestEnv t;
    EXPECT_EQ(DetectArchiverLibraries(t.archivers, t.folders), 0);
    const ArchiverAvailability &a = t.archivers.availability;
    for (const RosterEntry &entry : Roster())
        EXPECT_FALSE(a.has(entry.id)) << entry.fileName;
    EXPECT_EQ(a.SevenZipVersion, 0);
    // With nothing installed no module is loaded, so the recorder logs no call.
    EXPECT_TRUE(recorder.calls().isEmpty());
}

TEST(LibraryDetection, ModulesAreFoundInEachOfTheThreeFolders)
{
    for (const Place place : {Place::System, Place::User, Place::Program}) {
        Recorder recorder;
        TestEnv t;
        for (const char *name : kNine)
            PutRosterFile(t, place, QString::fromUtf8(name));
        // The version is read from the module itself, so the scripted 2602 appears unchanged.
        recorder.result(QStringLiteral("SevenZipGetVersion"), 2602);
        EXPECT_EQ(DetectArchiverLibraries(t.archivers, t.folders), 9) << int(place);
        EXPECT_EQ(t.archivers.availability.SevenZipVersion, 2602);
        // Only modules were placed, so the Zip32j support file stays absent.
        EXPECT_FALSE(t.archivers.availability.HasZip32j);
    }
}

TEST(LibraryDetection, SystemFolderWinsOverUserAndProgramFolders)
{
    Recorder recorder;
    TestEnv t;
    PutRosterFile(t, Place::Program, QStringLiteral("tar32.dll"));
    PutRosterFile(t, Place::User, QStringLiteral("tar32.dll"));
    DetectArchiverLibraries(t.archivers, t.folders);
    // With copies in the user and program folders, the user folder's copy is the one located. Once
    // a system copy appears, a second detection switches to it, so detection can be run again and
    // overwrites earlier locations.
    EXPECT_EQ(t.archivers.location(RosterId::Tar32), t.folders.userModules + QStringLiteral("/tar32.dll"));
    PutRosterFile(t, Place::System, QStringLiteral("tar32.dll"));
    DetectArchiverLibraries(t.archivers, t.folders);
    EXPECT_EQ(t.archivers.location(RosterId::Tar32), t.folders.systemModules + QStringLiteral("/tar32.dll"));
}

TEST(LibraryDetection, NamesAreMatchedWithoutRegardToCase)
{
    Recorder recorder;
    TestEnv t;
    PutRosterFile(t, Place::Program, QStringLiteral("UNLHA32.DLL"));
    PutRosterFile(t, Place::Program, QStringLiteral("zip32J.dll"));
    // Both names match despite their case, but only UNLHA32.DLL counts. zip32J.dll is a support
    // file, which sets its flag without adding to the total. The location keeps the spelling found
    // on disk.
    EXPECT_EQ(DetectArchiverLibraries(t.archivers, t.folders), 1);
    EXPECT_TRUE(t.archivers.availability.HasUnlha32);
    EXPECT_TRUE(t.archivers.availability.HasZip32j);
    EXPECT_EQ(t.archivers.location(RosterId::Unlha32), t.folders.program + QStringLiteral("/UNLHA32.DLL"));
}

TEST(LibraryDetection, OnlyUnrar32)
{
    Recorder recorder;
    TestEnv t;
    PutRosterFile(t, Place::User, QStringLiteral("unrar32.dll"));
    EXPECT_EQ(DetectArchiverLibraries(t.archivers, t.folders), 1);
    EXPECT_TRUE(t.archivers.availability.HasUnrar32);
    // Unrar32 alone counts, and it sets only its own flag.
    EXPECT_FALSE(t.archivers.availability.HasUnrar);
}

TEST(LibraryDetection, SevenZipSelfExtractorModules)
{
    struct Case {
        bool cSfx, sfx;
        bool expectC, expectPlain;
        int expectVersion;
    } cases[] = {
        {true, true, true, false, 0},    // the first wins; the version is not read
        {false, true, false, true, 0},
        {false, false, false, false, 920},
    };
    for (const Case &c : cases) {
        Recorder recorder;
        TestEnv t;
        PutRosterFile(t, Place::System, QStringLiteral("7-zip32.dll"));
        if (c.cSfx)
            PutRosterFile(t, Place::Program, QStringLiteral("7zC.sfx"));
        if (c.sfx)
            PutRosterFile(t, Place::Program, QStringLiteral("7z.sfx"));
        recorder.result(QStringLiteral("SevenZipGetVersion"), 920);
        EXPECT_EQ(DetectArchiverLibraries(t.archivers, t.folders), 1);
        EXPECT_EQ(t.archivers.availability.Has7zCSfx, c.expectC);
        EXPECT_EQ(t.archivers.availability.Has7zSfx, c.expectPlain);
        EXPECT_EQ(t.archivers.availability.SevenZipVersion, c.expectVersion);
        EXPECT_EQ(recorder.calls(QStringLiteral("SevenZipGetVersion")).size(), c.expectVersion ? 1 : 0);
    }
}

TEST(LibraryDetection, SupportFilesNeverCount)
{
    Recorder recorder;
    TestEnv t;
    for (const char *name : {"Zip32j.dll", "Zip32.dll", "Sfx32gui.dat", "yzdec.exe", "7zC.sfx"})
        PutRosterFile(t, Place::Program, QString::fromUtf8(name));
    EXPECT_EQ(DetectArchiverLibraries(t.archivers, t.folders), 0);
    const ArchiverAvailability &a = t.archivers.availability;
    // All five support files are recorded, although the count stays 0.
    EXPECT_TRUE(a.HasZip32j && a.HasZip32 && a.HasSfx32gui && a.HasYzdec && a.Has7zCSfx);
}

TEST(LibraryDetection, AllNineAndEverySupportFile)
{
    Recorder recorder;
    TestEnv t;
    for (const RosterEntry &entry : Roster())
        PutRosterFile(t, Place::Program, QString::fromUtf8(entry.fileName));
    EXPECT_EQ(DetectArchiverLibraries(t.archivers, t.folders), 9);
    for (const RosterEntry &entry : Roster())
        EXPECT_EQ(t.archivers.availability.has(entry.id), entry.id != RosterId::SevenZipSfx) << entry.fileName;
}

TEST(LibraryDetection, AFileThatIsNoModuleIsPresentButAnswersNothing)
{
    Recorder recorder;
    TestEnv t;
    test::TempTree tree;
    QFile junk(t.folders.program + QStringLiteral("/7-zip32.dll"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("MZ this is not a shared object");
    junk.close();
    // A file with a module's name but no loadable code still counts and sets its flag. The version
    // stays 0 because nothing can be asked, and load() fails with a non-empty error text.
    EXPECT_EQ(DetectArchiverLibraries(t.archivers, t.folders), 1);
    EXPECT_TRUE(t.archivers.availability.Has7zip32);
    EXPECT_EQ(t.archivers.availability.SevenZipVersion, 0);
    ArchiverModule &module = t.archivers.module(ArchiverPrefix::SevenZip);
    EXPECT_FALSE(module.load());
    EXPECT_FALSE(module.loadError().isEmpty());
}

}  // namespace
}  // namespace zb
