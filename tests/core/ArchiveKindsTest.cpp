/*
 * Checks the fixed archiver tables and helpers of ArchiveKinds against literal expectations. It
 * covers roster order and which entries count for extraction, and availability flags set by roster
 * id. It also covers display suffixes and missing-library notices per type key, creation formats
 * and self-extractor titles per index, extension-to-drop-kind and quick-key mapping, upper-case
 * extension parsing, and the pattern list and open-dialog filter. A change to any table there must
 * be mirrored in these literals.
 */
#include "core/ArchiveKinds.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

TEST(ArchiveKinds, RosterIsInDetectionOrderAndNineEntriesCount)
{
    const char *expected[] = {"unlha32.dll", "unzip32.dll", "cab32.dll", "tar32.dll", "bga32.dll",
                              "unrar32.dll", "unrar.dll", "Yz1.dll", "7-zip32.dll", "Zip32j.dll",
                              "Zip32.dll", "Sfx32gui.dat", "yzdec.exe", "7zC.sfx", "7z.sfx"};
    int counting = 0;
    for (int i = 0; i < kRosterSize; ++i) {
        EXPECT_STREQ(Roster()[i].fileName, expected[i]);
        // i < 9 is true for indices 0 to 8, unlha32.dll through 7-zip32.dll, and false from
        // Zip32j.dll onward.
        EXPECT_EQ(Roster()[i].countsForExtraction, i < 9) << expected[i];
        // Summing the flags separately confirms that exactly nine entries count, whatever the
        // per-entry checks report.
        counting += Roster()[i].countsForExtraction ? 1 : 0;
    }
    EXPECT_EQ(counting, 9);
}

TEST(ArchiveKinds, AvailabilityFlagsFollowTheRoster)
{
    ArchiverAvailability flags;
    // Setting a flag by RosterId must turn on the matching named bool. Flags that were never set
    // stay false.
    flags.set(RosterId::Unrar, true);
    flags.set(RosterId::SevenZipCSfx, true);
    EXPECT_TRUE(flags.HasUnrar);
    EXPECT_TRUE(flags.Has7zCSfx);
    EXPECT_FALSE(flags.HasUnrar32);
    EXPECT_FALSE(flags.Has7zSfx);
    EXPECT_TRUE(flags.has(RosterId::Unrar));
}

TEST(ArchiveKinds, DisplaySuffixes)
{
    // Keys match case-sensitively, so "lzh", an unknown key and the empty key all give an empty
    // suffix. Several suffixes differ from their key, e.g. TAR_Z_EXE shows TAZ_SFX and TAR_NODLL
    // shows BZIP2.
    const std::pair<const char *, const char *> cases[] = {
        {"LZH", " [LZH]"}, {"LZH_EXE", " [LZH_SFX]"}, {"7ZIPDll_ZIP", " [ZIP]"},
        {"7ZIPDll_ZIP_EXE", " [ZIP_SFX]"}, {"TAR_GZ", " [TAR.GZ(TGZ)]"}, {"TAR_Z_EXE", " [TAZ_SFX]"},
        {"GZ", " [GZIP(GZ)]"}, {"Z", " [COMPRESS(Z)]"}, {"BGA_BZA_EXE", " [BZA_SFX]"},
        {"YZ1", " [DeepFreezer(YZ1)]"}, {"7-ZIP", " [7-ZIP(7Z)]"},
        {"LZH_NODLL", " [LHA(LZH)]"}, {"TAR_NODLL", " [BZIP2]"}, {"RAR_NODLL", " [RAR]"},
        {"NOT_A_KEY", ""}, {"", ""}, {"lzh", ""},
    };
    for (const auto &[key, suffix] : cases)
        EXPECT_EQ(DisplaySuffix(QString::fromUtf8(key)), QString::fromUtf8(suffix)) << key;
}

TEST(ArchiveKinds, MissingLibraryNotices)
{
    // Each _NODLL key shown here gets its own notice naming the missing library. A key for a
    // usable archiver, such as LZH, gives a null QString.
    EXPECT_EQ(MissingLibraryNotice(QStringLiteral("RAR_NODLL")),
              QStringLiteral("RAR書庫の操作に必要な \"Unrar.dll\" が導入されていません。"));
    EXPECT_EQ(MissingLibraryNotice(QStringLiteral("RAR32_NODLL")),
              QStringLiteral("RAR書庫の操作に必要な \"Unrar32.dll\" が導入されていません。"));
    EXPECT_EQ(MissingLibraryNotice(QStringLiteral("TAR_NODLL")),
              QStringLiteral("書庫操作に必要な \"Tar32.dll\" が導入されていません。"));
    EXPECT_EQ(MissingLibraryNotice(QStringLiteral("LZH")), QString());
}

TEST(ArchiveKinds, CreationFormatsAndSfxTitles)
{
    // Eleven titles for indices 0 to 10; indices 3, 4, 5 and 10 share the generic title.
    const char *titles[] = {"Zelkobar - LZH_SFX作成", "Zelkobar - ZIP_SFX作成", "Zelkobar - CAB_SFX作成",
                            "Zelkobar - SFX作成", "Zelkobar - SFX作成", "Zelkobar - SFX作成",
                            "Zelkobar - GZA_SFX作成", "Zelkobar - BZA_SFX作成", "Zelkobar - YZ1_SFX作成",
                            "Zelkobar - 7Z_SFX作成", "Zelkobar - SFX作成"};
    for (int i = 0; i < kCreationFormatCount; ++i) {
        EXPECT_EQ(SfxCreationTitle(i), QString::fromUtf8(titles[i])) << i;
        EXPECT_EQ(CreationFormatFor(i)->index, i);
    }
    // Index 11 gives an empty title, and -1 gives a null pointer from CreationFormatFor, so
    // callers must check both.
    EXPECT_EQ(SfxCreationTitle(11), QString());
    EXPECT_EQ(CreationFormatFor(-1), nullptr);
    EXPECT_EQ(CreationFormatFor(10)->library, ArchiverPrefix::SevenZip);
    EXPECT_EQ(CreationFormatFor(1)->library, ArchiverPrefix::Zip);
}

TEST(ArchiveKinds, ExtensionsForDropsAndFallback)
{
    // Columns are the extension, its drop kind and its quick key. Only LZH has its own drop kind.
    // Quick keys map extensions to archiver keys, e.g. TAZ and Z to TAR, BZA to BGA and 7Z to
    // 7-ZIP; EXE and unknown or empty extensions give an empty key.
    const std::tuple<const char *, DropExtensionKind, const char *> cases[] = {
        {"LZH", DropExtensionKind::Lzh, "LZH"},
        {"ZIP", DropExtensionKind::OtherArchive, "ZIP"},
        {"TAZ", DropExtensionKind::OtherArchive, "TAR"},
        {"Z", DropExtensionKind::OtherArchive, "TAR"},
        {"BZA", DropExtensionKind::OtherArchive, "BGA"},
        {"7Z", DropExtensionKind::OtherArchive, "7-ZIP"},
        {"YZ1", DropExtensionKind::OtherArchive, "YZ1"},
        {"EXE", DropExtensionKind::Executable, ""},
        {"TXT", DropExtensionKind::Plain, ""},
        {"", DropExtensionKind::Plain, ""},
    };
    for (const auto &[extension, kind, key] : cases) {
        EXPECT_EQ(DropKindForExtension(QString::fromUtf8(extension)), kind) << extension;
        EXPECT_EQ(QuickKeyForExtension(QString::fromUtf8(extension)), QString::fromUtf8(key)) << extension;
    }
}

TEST(ArchiveKinds, UpperExtensionTakesTheLastComponent)
{
    // Only the text after the last dot of the file name counts, so "c.tar.gz" gives GZ, and the
    // dot in the folder "a.b" gives "file" no extension. The result is upper-cased.
    EXPECT_EQ(UpperExtension(QStringLiteral("/a.b/c.tar.gz")), QStringLiteral("GZ"));
    EXPECT_EQ(UpperExtension(QStringLiteral("/a.b/file")), QString());
    EXPECT_EQ(UpperExtension(QStringLiteral("/x/書庫.Lzh")), QStringLiteral("LZH"));
}

TEST(ArchiveKinds, ArchiveListPatternsAndOpenFilter)
{
    // With true, only the LZH and EXE patterns are returned.
    EXPECT_EQ(ArchiveListPatterns(true), (QStringList{QStringLiteral("*.LZH"), QStringLiteral("*.EXE")}));
    const QStringList all = ArchiveListPatterns(false);
    ASSERT_EQ(all.size(), 16);
    EXPECT_EQ(all.first(), QStringLiteral("*.LZH"));
    // RAR directly follows YZ1 here, whereas the dialog filter below lists rar before yz1.
    EXPECT_EQ(all.indexOf(QStringLiteral("*.YZ1")) + 1, all.indexOf(QStringLiteral("*.RAR")));
    EXPECT_EQ(all.last(), QStringLiteral("*.EXE"));

    EXPECT_EQ(all, QStringList({"*.LZH", "*.ZIP", "*.CAB", "*.TAR", "*.TGZ", "*.TBZ", "*.TAZ", "*.GZ",
                                "*.BZ2", "*.Z", "*.GZA", "*.BZA", "*.YZ1", "*.RAR", "*.7Z", "*.EXE"}));

    // The filter alternates label and pattern fields separated by "|", with lower-case patterns.
    // The first pair joins every extension, and the TAR entry groups all compressed tar and
    // single-file forms.
    EXPECT_EQ(OpenArchiveDialogFilter(),
              QStringLiteral(
                  "すべての書庫|*.lzh;*.zip;*.cab;*.tar;*.tgz;*.tbz;*.taz;*.gz;*.bz2;*.z;*.gza;*.bza;*.rar;*.yz1;*.7z;*.exe"
                  "|LZH書庫 (*.lzh)|*.lzh|ZIP書庫 (*.zip)|*.zip|CAB書庫 (*.cab)|*.cab"
                  "|TAR書庫 (*.tar/*.tgz/*.tbz/*.taz/*.gz/*.bz2/*.z)|*.tar;*.tgz;*.tbz;*.taz;*.gz;*.bz2;*.z"
                  "|GZA書庫 (*.gza)|*.gza|BZA書庫 (*.bza)|*.bza|RAR書庫 (*.rar)|*.rar|YZ1書庫 (*.yz1)|*.yz1"
                  "|7-ZIP書庫 (*.7z)|*.7z|自己解凍書庫 (*.exe)|*.exe"));
}

}  // namespace
}  // namespace zb
