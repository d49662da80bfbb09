// Dropped archives extracted by the program as a user runs it: the real
// binary with the real modules beside it, an empty settings store, no display.
// Every archive must come out as the reference tool extracts it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "ProgramUnderTest.h"

namespace {

using zb::test::FilesBelow;
using zb::test::ProgramHome;
using zb::test::ProgramResult;
using zb::test::RunTool;

// Gives each test its own temporary home. SetUp fills src/ with three items. makeArchives packs
// that tree into seven formats under work/ and extracts the reference copies into ref/. drop()
// lists the archives in the order the expected desktop folders are named.
class DropExtractionRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything later is built inside the temporary folder, so setup stops here if that
        // folder could not be made.
        ASSERT_TRUE(home.isValid());
        // mkpath also makes the missing parent src/, so the three folders need no order. The
        // folder name with non-ASCII characters and a space checks that such names survive both
        // packing and extraction.
        for (const char *folder : {"src/日本語 フォルダ", "work", "ref"})
            QDir(home.path()).mkpath(QString::fromUtf8(folder));
        // The comparison is byte for byte, so a tool that rewrote the CRLF ending would show up as
        // a difference.
        write(QStringLiteral("src/readme.txt"), "hello\r\n");
        // Each line is 3 three-byte characters plus a newline, so 10 bytes; 300 of them give a
        // 3000-byte file of repetitive content that the compressors really shrink.
        write(QStringLiteral("src/日本語 フォルダ/表.txt"), QByteArray("第一行\n").repeated(300));
        // 200000 random bytes barely compress at all. The fixed seed makes the file identical on
        // every run, so a failure reproduces. bounded(256) yields 0 to 255, covering every byte
        // value.
        QByteArray noise(200000, '\0');
        QRandomGenerator generator(42);
        for (char &c : noise)
            c = static_cast<char>(generator.bounded(256));
        write(QStringLiteral("src/noise.bin"), noise);
    }

    // Relative paths resolve inside the temporary home; an empty one gives the home itself.
    QString path(const QString &relative) const { return home.path(relative); }
    void write(const QString &relative, const QByteArray &bytes) { ASSERT_TRUE(home.write(relative, bytes)); }
    void setting(const QString &lines) { ASSERT_TRUE(home.setting(lines)); }
    // Runs the program with the home's environment; an empty working folder means the home.
    ProgramResult run(const QStringList &arguments, const QString &workingFolder = {})
    {
        return home.run(arguments, workingFolder);
    }

    // Makes the archives of the drop in work/, each with a reference
    // extraction in ref/<name>/.
    void makeArchives()
    {
        // Every tool runs with src/ as its working folder and gets the entries relative to it. The
        // stored names therefore start at readme.txt, noise.bin and the folder, and those are the
        // names the desktop folders are compared on.
        const QString src = path(QStringLiteral("src"));
        const QString work = path(QStringLiteral("work"));
        const QStringList entries{QStringLiteral("readme.txt"), QStringLiteral("noise.bin"),
                                  QStringLiteral("日本語 フォルダ")};
        ASSERT_TRUE(RunTool(QStringLiteral("jlha"), QStringList{QStringLiteral("a"), work + QStringLiteral("/a.lzh")} + entries, src));
        ASSERT_TRUE(RunTool(QStringLiteral("zip"), QStringList{QStringLiteral("-qr"), work + QStringLiteral("/b.zip")} + entries, src));
        ASSERT_TRUE(RunTool(QStringLiteral("tar"), QStringList{QStringLiteral("czf"), work + QStringLiteral("/c.tar.gz")} + entries, src));
        // The cabinet is given the nested file by its path instead of the folder itself, so the
        // folder exists in it only through that path.
        ASSERT_TRUE(RunTool(QStringLiteral("gcab"), QStringList{QStringLiteral("-cz"), work + QStringLiteral("/d.cab"),
                                                             QStringLiteral("readme.txt"), QStringLiteral("noise.bin"),
                                                             QStringLiteral("日本語 フォルダ/表.txt")}, src));
        ASSERT_TRUE(RunTool(QStringLiteral("7zz"), QStringList{QStringLiteral("a"), QStringLiteral("-bd"), work + QStringLiteral("/e.7z")} + entries, src));
        // The RAR comes from a corpus file, not from src/, so its reference is whatever the
        // reference tool extracts from it.
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZB_CORPUS_DIR "/libarchive/test_read_format_rar.rar"), work + QStringLiteral("/f.rar")));
        // GZA: no reference tool writes one; the module writes it and the
        // source tree is the reference.
        write(QStringLiteral("gza.rsp"), "\"readme.txt\"\r\n\"noise.bin\"\r\n\"日本語 フォルダ/表.txt\"\r\n");
        // The script drives the module directly with a command line that ends in the response file
        // written just above, whose lines list the three entries quoted, one per CRLF line.
        ASSERT_TRUE(RunTool(QStringLiteral(ZB_BGA_SCRIPT), {QStringLiteral(ZB_MODULE_DIR "/bga32.dll"), QStringLiteral("Bga"),
                                                         QStringLiteral("a -n- -a -r -m1 -l6 \"%1/g.gza\" \"%2/\" \"@%3\"")
                                                             .arg(work, src, path(QStringLiteral("gza.rsp")))}));

        const QString ref = path(QStringLiteral("ref"));
        for (const char *name : {"a", "b", "c", "d", "e", "f"})
            QDir(ref).mkdir(QString::fromLatin1(name));
        // Each reference extraction goes into an empty ref/<letter>, named like the folder the
        // program is expected to make for that archive.
        ASSERT_TRUE(RunTool(QStringLiteral("lhasa"), {QStringLiteral("xq"), work + QStringLiteral("/a.lzh")}, ref + QStringLiteral("/a")));
        ASSERT_TRUE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), work + QStringLiteral("/b.zip"), QStringLiteral("-d"), ref + QStringLiteral("/b")}));
        ASSERT_TRUE(RunTool(QStringLiteral("tar"), {QStringLiteral("xzf"), work + QStringLiteral("/c.tar.gz"), QStringLiteral("-C"), ref + QStringLiteral("/c")}));
        ASSERT_TRUE(RunTool(QStringLiteral("cabextract"), {QStringLiteral("-q"), QStringLiteral("-d"), ref + QStringLiteral("/d"), work + QStringLiteral("/d.cab")}));
        ASSERT_TRUE(RunTool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-o") + ref + QStringLiteral("/e"), work + QStringLiteral("/e.7z")}));
        ASSERT_TRUE(RunTool(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), work + QStringLiteral("/f.rar"), QStringLiteral("-C"), ref + QStringLiteral("/f")}));
        // The move both makes the GZA reference and removes src/, so nothing after makeArchives
        // may read src/.
        ASSERT_TRUE(QDir().rename(path(QStringLiteral("src")), ref + QStringLiteral("/g")));
    }

    QStringList drop() const
    {
        QStringList paths;
        // Absolute paths, so the program's working folder does not matter. The letter order a to g
        // matches the expected desktop listing.
        for (const char *name : {"a.lzh", "b.zip", "c.tar.gz", "d.cab", "e.7z", "f.rar", "g.gza"})
            paths << path(QStringLiteral("work/")) + QString::fromLatin1(name);
        return paths;
    }

    // Lives as long as the fixture, so every test starts with no settings file and an empty
    // Desktop.
    ProgramHome home;
};

TEST_F(DropExtractionRun, EachArchiveIntoItsOwnFolderOnTheDesktopAsTheReferenceToolsExtract)
{
    makeArchives();
    // No setting is written, so this run uses the program's defaults.
    const ProgramResult r = run(drop());
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();  // no message at all
    const QString desktop = home.desktop();
    // entryList sorts by name by default, hence the alphabetical list. There is one folder per
    // archive, named with the whole extension dropped: c.tar.gz gives c, not c.tar.
    EXPECT_EQ(QDir(desktop).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"a", "b", "c", "d", "e", "f", "g"}));
    for (const char *name : {"a", "b", "c", "d", "e", "f", "g"}) {
        SCOPED_TRACE(name);
        // Folders are included so that the directory structure and empty folders must match too.
        const QMap<QString, QByteArray> ours = FilesBelow(desktop + QLatin1Char('/') + QLatin1String(name), true);
        const QMap<QString, QByteArray> reference = FilesBelow(path(QStringLiteral("ref/")) + QLatin1String(name), true);
        // Without this, two empty trees would pass the comparison.
        EXPECT_FALSE(reference.isEmpty());
        // The key comparison prints which paths differ; the map comparison after it also checks
        // every byte.
        EXPECT_EQ(ours.keys(), reference.keys());
        EXPECT_TRUE(ours == reference);
    }
}

TEST_F(DropExtractionRun, ContentsCheckMakesNoFolderForASingleTopFolder)
{
    // Only the setting's own line is given; setting() adds the group header and replaces the whole
    // settings file.
    setting(QStringLiteral("MkFolderChk=1"));
    // Entries all below "日本語 フォルダ/": no extra folder. Entries at the top: a folder.
    ASSERT_TRUE(RunTool(QStringLiteral("zip"), {QStringLiteral("-qr"), path(QStringLiteral("work/one.zip")), QStringLiteral("日本語 フォルダ")},
                     path(QStringLiteral("src"))));
    ASSERT_TRUE(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), path(QStringLiteral("work/two.zip")), QStringLiteral("readme.txt")},
                     path(QStringLiteral("src"))));
    const ProgramResult r = run({path(QStringLiteral("work/one.zip")), path(QStringLiteral("work/two.zip"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    const QString desktop = home.desktop();
    // one.zip has all its entries below the single folder, so that folder lands on the desktop
    // directly. two.zip has readme.txt at its top and gets a folder named after the archive. In
    // sort order, "two" comes before the Japanese name.
    EXPECT_EQ(QDir(desktop).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"two", "日本語 フォルダ"}));
    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("/日本語 フォルダ/表.txt")));
    EXPECT_TRUE(QFile::exists(desktop + QStringLiteral("/two/readme.txt")));
}

TEST_F(DropExtractionRun, ARelativePathFromATerminal)
{
    ASSERT_TRUE(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), path(QStringLiteral("work/相対.zip")), QStringLiteral("readme.txt")},
                     path(QStringLiteral("src"))));
    // The argument is relative and the working folder is work/, so the program must resolve it
    // against its own working directory and not against the home.
    const ProgramResult r = run({QStringLiteral("相対.zip")}, path(QStringLiteral("work")));
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Desktop/相対/readme.txt"))));
}

TEST_F(DropExtractionRun, UnsafeEntriesLandNowhereOutsideAndTheItemFails)
{
    // A ZIP whose entries climb out with ".." and start at "/", next to a good one.
    write(QStringLiteral("evil.py"),
          "import zipfile,sys\n"
          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
          "z.writestr('../../escaped.txt','x')\n"
          "z.writestr('/abs/escaped2.txt','y')\n"
          "z.writestr('ok.txt','fine')\n"
          "z.close()\n");
    ASSERT_TRUE(RunTool(QStringLiteral("python3"), {path(QStringLiteral("evil.py")), path(QStringLiteral("work/evil.zip"))}));
    // A TAR whose link leads out, and a file written through that link.
    write(QStringLiteral("link.py"),
          "import tarfile,io,sys\n"
          "t=tarfile.open(sys.argv[1],'w:gz')\n"
          "l=tarfile.TarInfo('out'); l.type=tarfile.SYMTYPE; l.linkname=sys.argv[2]; t.addfile(l)\n"
          "d=b'through the link'; f=tarfile.TarInfo('out/planted.txt'); f.size=len(d); t.addfile(f,io.BytesIO(d))\n"
          "t.close()\n");
    // The link points at the home folder itself, so following it would put planted.txt directly in
    // the home.
    ASSERT_TRUE(RunTool(QStringLiteral("python3"), {path(QStringLiteral("link.py")), path(QStringLiteral("work/link.tgz")),
                                                 home.path()}));
    ASSERT_TRUE(RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), path(QStringLiteral("work/good.zip")), QStringLiteral("readme.txt")},
                     path(QStringLiteral("src"))));
    const ProgramResult r = run({path(QStringLiteral("work/evil.zip")), path(QStringLiteral("work/link.tgz")),
                                 path(QStringLiteral("work/good.zip"))});
    // The process still exits with 0 when two of three items fail; the failures show only in the
    // summary on standard error.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The summary: one of three extracted, the two unsafe ones failed.
    EXPECT_TRUE(r.err.contains(QStringLiteral("1個の書庫ﾌｧｲﾙを解凍しました。\n指定した 3個のﾌｧｲﾙ中、2個については").toUtf8()))
        << r.err.constData();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("planted.txt"))));
    // The extraction folder would be Desktop/evil, so ../../escaped.txt resolves to the home
    // folder. It is checked both in the listing and by its path.
    const QStringList outside = QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_FALSE(outside.contains(QStringLiteral("escaped.txt")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("escaped.txt"))));
    // The entry with a leading slash is checked at its literal absolute path.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/abs/escaped2.txt")));
    // The good archive is last, so this shows that the two failed items do not stop the rest of
    // the drop.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("Desktop/good/readme.txt"))));
}

}  // namespace
