// Every archive of the interop corpus, made by other tools, classified by the
// real archiver modules of this build: the detailed type key and the quick
// one, with all modules present and with some of them missing.

#include "core/ArchiveKinds.h"
#include "core/Detection.h"
#include "core/LibraryDetection.h"

#include "FakePlatform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace zb {
namespace {

using test::TestEnv;

const QString kModuleDir = QStringLiteral(ZB_MODULE_DIR);
const QString kCorpusDir = QStringLiteral(ZB_CORPUS_DIR);

struct Expected {
    const char *file;      // relative to the corpus folder
    const char *detailed;  // ClassifyArchive
    const char *quick;     // QuickArchiveType
};

// What each file is, as `file`, `7zz l`, `bsdtar -tvf` and `lhasa l` show
// it. A self-extracting archive gets the "_EXE" key when its program is a
// Windows (or DOS "MZ") executable; the archive behind a program of another
// platform (a DOS .COM, AmigaOS, Human68k, Atari) counts as a plain archive.
const Expected kCorpus[] = {
    // libarchive/
    {"libarchive/test_compat_gzip_1.tgz", "TAR_GZ", "TAR"},
    {"libarchive/test_read_format_7zip_bcj2_lzma2_1.7z", "7-ZIP", "7-ZIP"},
    {"libarchive/test_read_format_7zip_empty_archive.7z", "7-ZIP", "7-ZIP"},
    {"libarchive/test_read_format_7zip_encryption.7z", "7-ZIP", "7-ZIP"},
    {"libarchive/test_read_format_7zip_lzma2.7z", "7-ZIP", "7-ZIP"},
    {"libarchive/test_read_format_7zip_ppmd.7z", "7-ZIP", "7-ZIP"},
    {"libarchive/test_read_format_7zip_sfx_pe.exe", "7-ZIP_EXE", "7-ZIP"},
    {"libarchive/test_read_format_cab_1.cab", "CAB", "CAB"},
    {"libarchive/test_read_format_cab_2.cab", "CAB", "CAB"},
    {"libarchive/test_read_format_cab_3.cab", "CAB", "CAB"},
    {"libarchive/test_read_format_cab_filename_cp932.cab", "CAB", "CAB"},
    {"libarchive/test_read_format_cab_lzx_16bit.cab", "CAB", "CAB"},
    {"libarchive/test_read_format_cab_lzx_e8.cab", "CAB", "CAB"},
    {"libarchive/test_read_format_cab_multi.p1.cab", "CAB", "CAB"},
    {"libarchive/test_read_format_cab_multi.p2.cab", "CAB", "CAB"},
    {"libarchive/test_read_format_gtar_filename_eucjp.tar.Z", "TAR_Z", "TAR"},
    {"libarchive/test_read_format_lha_filename_cp932.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_filename_utf16.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_header0.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_header1.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_header2.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_header3.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_lh0.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_lh6.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_lh7.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_lha_withjunk.lzh", "LZH", "LZH"},
    {"libarchive/test_read_format_rar.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_rar4_encrypted.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_rar5_compressed.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_rar5_encrypted.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_rar5_multiarchive.part01.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_rar5_multiarchive.part02.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_rar5_multiarchive.part03.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_rar5_multiarchive.part04.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_rar5_multiarchive.part05.rar", "RAR", "RAR"},
    {"libarchive/test_read_format_zip_7075_utf8_paths.zip", "ZIP", "ZIP"},
    {"libarchive/test_read_format_zip_filename_cp932.zip", "ZIP", "ZIP"},
    {"libarchive/test_read_format_zip_filename_utf8_jp.zip", "ZIP", "ZIP"},
    // 1 KiB of data that is no program of any kind, then a ZIP: a ZIP with
    // leading data, not a self-extractor.
    // 1 KiB of data before the ZIP: the detailed detector finds the ZIP, the
    // quick one wants "PK" or "MZ" at the head for Unzip32 and leaves the
    // file to 7-zip32, which extracts ZIP archives as well.
    {"libarchive/test_read_format_zip_sfx", "ZIP", "7-ZIP"},
    {"libarchive/test_read_format_zip_traditional_encryption_data.zip", "ZIP", "ZIP"},
    {"libarchive/test_read_format_zip_winzip_aes256.zip", "ZIP", "ZIP"},
    // lzh/generated/lzs/
    {"lzh/generated/lzs/long.lzs", "LZH", "LZH"},
    {"lzh/generated/lzs/lzs.lzs", "LZH", "LZH"},
    // lzh/generated/pm1/ (PMarc: see lzh/pmarc124/)
    {"lzh/generated/pm1/pm1.pma", "LZH", "LZH"},
    // lzh/larc333/: LArc archives, LZH headers with the -lzs-, -lz4- and -lz5-
    // methods of the LZH family.
    {"lzh/larc333/initial.lzs", "LZH", "LZH"},
    {"lzh/larc333/long.lzs", "LZH", "LZH"},
    {"lzh/larc333/lz4.lzs", "LZH", "LZH"},
    {"lzh/larc333/lz5.lzs", "LZH", "LZH"},
    // A LArc self-extracting DOS program (.COM, no "MZ") with the archive
    // after it.
    {"lzh/larc333/sfx.com", "LZH", "LZH"},
    {"lzh/larc333/subdir.lzs", "LZH", "LZH"},
    // lzh/lengths/
    {"lzh/lengths/lh1-0.lzh", "LZH", "LZH"},
    {"lzh/lengths/lh1-1.lzh", "LZH", "LZH"},
    {"lzh/lengths/lh1-1m.lzh", "LZH", "LZH"},
    {"lzh/lengths/lh1-2m.lzh", "LZH", "LZH"},
    {"lzh/lengths/lh1-64k.lzh", "LZH", "LZH"},
    {"lzh/lengths/lz5-0.lzs", "LZH", "LZH"},
    {"lzh/lengths/lz5-1.lzs", "LZH", "LZH"},
    {"lzh/lengths/lz5-1m.lzs", "LZH", "LZH"},
    {"lzh/lengths/lz5-64k.lzs", "LZH", "LZH"},
    // lzh/lh2_222/
    {"lzh/lh2_222/eas.lzh", "LZH", "LZH"},
    {"lzh/lh2_222/easubdir.lzh", "LZH", "LZH"},
    {"lzh/lh2_222/lh0.lzh", "LZH", "LZH"},
    {"lzh/lh2_222/lh5.lzh", "LZH", "LZH"},
    {"lzh/lh2_222/readonly.lzh", "LZH", "LZH"},
    // An OS/2 self-extracting program (MZ stub).
    {"lzh/lh2_222/sfx.exe", "LZH_EXE", "LZH"},
    {"lzh/lh2_222/subdir.lzh", "LZH", "LZH"},
    // lzh/lha213/
    {"lzh/lha213/lh0.lzh", "LZH", "LZH"},
    {"lzh/lha213/lh5.lzh", "LZH", "LZH"},
    {"lzh/lha213/lh5_long.lzh", "LZH", "LZH"},
    {"lzh/lha213/sfx.exe", "LZH_EXE", "LZH"},
    {"lzh/lha213/subdir.lzh", "LZH", "LZH"},
    // lzh/lha255e/
    {"lzh/lha255e/lh0.lzh", "LZH", "LZH"},
    {"lzh/lha255e/lh5.lzh", "LZH", "LZH"},
    {"lzh/lha255e/sfx.exe", "LZH_EXE", "LZH"},
    {"lzh/lha255e/subdir.lzh", "LZH", "LZH"},
    // lzh/lha_amiga_122/
    {"lzh/lha_amiga_122/level0.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_122/level1.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_122/level2.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_122/lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_122/lh0_dirs_bug.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_122/lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_122/lh4.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_122/lh4_long.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_122/lh5.lzh", "LZH", "LZH"},
    // An AmigaOS self-extracting program (hunk format, no "MZ").
    {"lzh/lha_amiga_122/sfx.run", "LZH", "LZH"},
    {"lzh/lha_amiga_122/subdir.lzh", "LZH", "LZH"},
    // lzh/lha_amiga_212/
    {"lzh/lha_amiga_212/level0.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_212/level1.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_212/level2.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_212/lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_amiga_212/lh6.lzh", "LZH", "LZH"},
    // lzh/lha_os2_208/
    {"lzh/lha_os2_208/h3_lfn.lzh", "LZH", "LZH"},
    {"lzh/lha_os2_208/h3_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_os2_208/h3_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_os2_208/h3_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_os2_208/lfn.lzh", "LZH", "LZH"},
    {"lzh/lha_os2_208/lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_os2_208/lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_os2_208/lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_os2_208/subdir.lzh", "LZH", "LZH"},
    // lzh/lha_os9_211c/
    {"lzh/lha_os9_211c/h0_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_os9_211c/h0_lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_os9_211c/h0_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_os9_211c/h1_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_os9_211c/h1_lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_os9_211c/h1_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_os9_211c/h2_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_os9_211c/h2_lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_os9_211c/h2_subdir.lzh", "LZH", "LZH"},
    // lzh/lha_osk_201/
    {"lzh/lha_osk_201/h0_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h0_lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h0_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h0_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h1_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h1_lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h1_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h1_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h2_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h2_lh1.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h2_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_osk_201/h2_subdir.lzh", "LZH", "LZH"},
    // lzh/lha_unix114i/
    {"lzh/lha_unix114i/h0_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h0_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h0_lh6.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h0_lh7.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h0_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h0_symlink.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h1_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h1_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h1_lh6.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h1_lh7.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h1_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h1_symlink.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h1_symlink2.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h1_symlink3.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h2_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h2_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h2_lh6.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h2_lh7.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h2_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h2_symlink.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h2_symlink2.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/h2_symlink3.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/lh6_long.lzh", "LZH", "LZH"},
    {"lzh/lha_unix114i/lh7_long.lzh", "LZH", "LZH"},
    // lzh/lha_x68k_213/
    {"lzh/lha_x68k_213/h0_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_x68k_213/h0_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_x68k_213/h0_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_x68k_213/h1_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_x68k_213/h1_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_x68k_213/h1_subdir.lzh", "LZH", "LZH"},
    {"lzh/lha_x68k_213/h2_lh0.lzh", "LZH", "LZH"},
    {"lzh/lha_x68k_213/h2_lh5.lzh", "LZH", "LZH"},
    {"lzh/lha_x68k_213/h2_subdir.lzh", "LZH", "LZH"},
    // A Human68k self-extracting program ("HU" header, no "MZ").
    {"lzh/lha_x68k_213/sfx.x", "LZH", "LZH"},
    // lzh/lharc113/
    {"lzh/lharc113/lh0.lzh", "LZH", "LZH"},
    {"lzh/lharc113/lh1.lzh", "LZH", "LZH"},
    {"lzh/lharc113/long.lzh", "LZH", "LZH"},
    // An LHarc self-extracting DOS program (.COM, no "MZ").
    {"lzh/lharc113/sfx.com", "LZH", "LZH"},
    {"lzh/lharc113/subdir.lzh", "LZH", "LZH"},
    // lzh/lharc_atari_313a/
    {"lzh/lharc_atari_313a/h1_lh5.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/h1_lz5.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/h1_subdir.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/h2_lh5.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/h2_lz5.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/h2_subdir.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/lh0.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/lh5.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/lz5.lzh", "LZH", "LZH"},
    // An Atari TOS self-extracting program (0x601a header, no "MZ").
    {"lzh/lharc_atari_313a/sfx.tos", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/shorter.lzh", "LZH", "LZH"},
    {"lzh/lharc_atari_313a/subdir.lzh", "LZH", "LZH"},
    // lzh/lhark04d/
    {"lzh/lhark04d/lh0.lzh", "LZH", "LZH"},
    {"lzh/lhark04d/lh5.lzh", "LZH", "LZH"},
    {"lzh/lhark04d/lh7.lzh", "LZH", "LZH"},
    {"lzh/lhark04d/lh7_long.lzh", "LZH", "LZH"},
    // lzh/maclha_224/
    {"lzh/maclha_224/l0_lh0.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l0_lh1.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l0_lh5.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l0_nm_lh5.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l1_full_subdir.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l1_lh0.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l1_lh1.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l1_lh5.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l1_nm_lh5.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l1_subdir.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l2_full_subdir.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l2_lh0.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l2_lh1.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l2_lh5.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l2_nm_lh5.lzh", "LZH", "LZH"},
    {"lzh/maclha_224/l2_subdir.lzh", "LZH", "LZH"},
    // lzh/morphos_lha_2717/
    {"lzh/morphos_lha_2717/h0_lh0.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h0_lh1.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h0_lh5.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h0_lh6.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h0_metadata.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h0_subdir.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h1_lh0.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h1_lh1.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h1_lh5.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h1_lh6.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h1_metadata.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h1_subdir.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h2_huge.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h2_lh0.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h2_lh1.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h2_lh5.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h2_lh6.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h2_metadata.lzh", "LZH", "LZH"},
    {"lzh/morphos_lha_2717/h2_subdir.lzh", "LZH", "LZH"},
    // lzh/pmarc124/ and lzh/pmarc2/: PMarc archives. Their headers are laid
    // out as LZH ones, so Unlha32 takes them as LZH archives whose members
    // use methods it does not decode (-pm0-, -pm1-, -pm2-): they list, and
    // extracting them fails as "compressed in an unknown format". The
    // self-extractor's program is a "-pms-" entry that no header scan finds.
    {"lzh/pmarc124/mtcd.pma", "LZH", "LZH"},
    {"lzh/pmarc124/pm0.pma", "LZH", "LZH"},
    {"lzh/pmarc124/pm1.pma", "LZH", "LZH"},
    {"lzh/pmarc124/pm1_long.pma", "LZH", "LZH"},
    // lzh/pmarc2/
    {"lzh/pmarc2/comment.pma", "LZH", "LZH"},
    {"lzh/pmarc2/long.pma", "LZH", "LZH"},
    {"lzh/pmarc2/pm0.pma", "LZH", "LZH"},
    {"lzh/pmarc2/pm2.pma", "LZH", "LZH"},
    {"lzh/pmarc2/sfx.com", "", ""},
    // lzh/tascal_lha_051h/
    {"lzh/tascal_lha_051h/abspath.lzh", "LZH", "LZH"},
    {"lzh/tascal_lha_051h/lh0.lzh", "LZH", "LZH"},
    {"lzh/tascal_lha_051h/lh5.lzh", "LZH", "LZH"},
    // lzh/unlha32/
    {"lzh/unlha32/h2_lhx.lzh", "LZH", "LZH"},
    {"lzh/unlha32/lh2.lzh", "LZH", "LZH"},
    {"lzh/unlha32/lh3.lzh", "LZH", "LZH"},
    {"lzh/unlha32/lhx_long.lzh", "LZH", "LZH"},
};

// Files of the corpus that are no archives: they are never looked up in the
// table, only checked to be recognised by no module.
const char *const kNotArchives[] = {
    "README.md",
    "lzh/generated/lzs/README",
    "lzh/generated/pm1/README",
    "lzh/larc333/README",
    "lzh/lh2_222/README",
    "lzh/lha213/README",
    "lzh/lha255e/README",
    "lzh/lha_amiga_122/README",
    "lzh/lha_amiga_212/README",
    "lzh/lha_os2_208/README",
    "lzh/lha_os9_211c/README",
    "lzh/lha_osk_201/README",
    "lzh/lha_unix114i/README",
    "lzh/lha_x68k_213/README",
    "lzh/lharc113/README",
    "lzh/lharc_atari_313a/README",
    "lzh/lhark04d/README",
    "lzh/maclha_224/README",
    "lzh/morphos_lha_2717/README.md",
    "lzh/pmarc124/README",
    "lzh/pmarc2/README",
    "lzh/tascal_lha_051h/README",
    "lzh/unlha32/README",
};

QString CorpusPath(const char *relative)
{
    return kCorpusDir + QLatin1Char('/') + QString::fromUtf8(relative);
}

// The roster files this build makes (Yz1.dll and yzdec.exe are not among
// them; the self-extractor modules are our stub under their names).
QStringList BuiltModuleFiles()
{
    QStringList names;
    for (const RosterEntry &entry : Roster()) {
        const QString name = QString::fromUtf8(entry.fileName);
        if (QFileInfo(kModuleDir + QLatin1Char('/') + name).isFile())
            names << name;
    }
    return names;
}

const QStringList kExpectedBuilt = {
    QStringLiteral("unlha32.dll"), QStringLiteral("unzip32.dll"), QStringLiteral("cab32.dll"),
    QStringLiteral("tar32.dll"),   QStringLiteral("bga32.dll"),   QStringLiteral("unrar32.dll"),
    QStringLiteral("unrar.dll"),   QStringLiteral("7-zip32.dll"), QStringLiteral("Zip32j.dll"),
    QStringLiteral("Zip32.dll"),   QStringLiteral("Sfx32gui.dat"), QStringLiteral("7zC.sfx"),
    QStringLiteral("7z.sfx")};

// The extraction modules of kExpectedBuilt, which detection counts.
constexpr int kExtractionModules = 8;

TEST(CorpusClassification, EveryCorpusFileHasARow)
{
    QSet<QString> known;
    for (const Expected &row : kCorpus) {
        const QString name = QString::fromUtf8(row.file);
        EXPECT_FALSE(known.contains(name)) << "two rows for " << row.file;
        known.insert(name);
        EXPECT_TRUE(QFileInfo(CorpusPath(row.file)).isFile()) << "no such corpus file: " << row.file;
    }
    for (const char *file : kNotArchives) {
        const QString name = QString::fromUtf8(file);
        EXPECT_FALSE(known.contains(name)) << "listed twice: " << file;
        known.insert(name);
        EXPECT_TRUE(QFileInfo(CorpusPath(file)).isFile()) << "no such corpus file: " << file;
    }

    int seen = 0;
    QDirIterator it(kCorpusDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(kCorpusDir).relativeFilePath(it.next());
        ++seen;
        EXPECT_TRUE(known.contains(relative)) << "corpus file without a row: " << qPrintable(relative);
    }
    EXPECT_EQ(seen, known.size());
}

TEST(CorpusClassification, TheBuildMakesTheModulesThisTestUses)
{
    EXPECT_EQ(BuiltModuleFiles(), kExpectedBuilt);
}

TEST(CorpusClassification, EveryArchiveWithAllModules)
{
    TestEnv t;
    t.folders.program = kModuleDir;
    ASSERT_EQ(DetectArchiverLibraries(t.archivers, t.folders), kExtractionModules);

    for (const Expected &row : kCorpus) {
        const QString path = CorpusPath(row.file);
        EXPECT_EQ(ClassifyArchive(t.archivers, path).toStdString(), row.detailed) << row.file;
        EXPECT_EQ(QuickArchiveType(t.archivers, path).toStdString(), row.quick) << row.file;
    }
}

TEST(CorpusClassification, FilesThatAreNoArchivesAreRecognisedByNoModule)
{
    TestEnv t;
    t.folders.program = kModuleDir;
    ASSERT_EQ(DetectArchiverLibraries(t.archivers, t.folders), kExtractionModules);

    for (const char *file : kNotArchives) {
        const QString path = CorpusPath(file);
        EXPECT_EQ(ClassifyArchive(t.archivers, path).toStdString(), "") << file;
        EXPECT_EQ(QuickArchiveType(t.archivers, path).toStdString(), "") << file;
    }
}

// Corpus archives with some module files left out of the program folder.
struct WithoutModules {
    const char *file;
    QStringList missing;
    const char *detailed;
    const char *quick;
};

const WithoutModules kWithoutModules[] = {
    // 7-zip32 takes over a ZIP when unzip32 is missing.
    {"libarchive/test_read_format_zip_filename_cp932.zip", {QStringLiteral("unzip32.dll")}, "7ZIPDll_ZIP",
     "7-ZIP"},
    {"libarchive/test_read_format_zip_winzip_aes256.zip", {QStringLiteral("unzip32.dll")}, "7ZIPDll_ZIP",
     "7-ZIP"},
    // With neither, the "PK" head names the missing module.
    {"libarchive/test_read_format_zip_7075_utf8_paths.zip",
     {QStringLiteral("unzip32.dll"), QStringLiteral("7-zip32.dll")}, "ZIP_NODLL", ""},
    // A self-extracting 7Z without 7-zip32: its head ("MZ") names nothing.
    {"libarchive/test_read_format_7zip_sfx_pe.exe", {QStringLiteral("7-zip32.dll")}, "", ""},
    {"libarchive/test_read_format_7zip_lzma2.7z", {QStringLiteral("7-zip32.dll")}, "7-ZIP_NODLL", ""},
    {"libarchive/test_read_format_7zip_ppmd.7z", {QStringLiteral("unzip32.dll")}, "7-ZIP", "7-ZIP"},
    // Only a bzip2 head names Tar32 as missing; a gzip or compress one is
    // recognised by nothing.
    {"libarchive/test_compat_gzip_1.tgz", {QStringLiteral("tar32.dll")}, "", ""},
    {"libarchive/test_read_format_gtar_filename_eucjp.tar.Z", {QStringLiteral("tar32.dll")}, "", ""},
    // unrar32 without the engine beside it, and no unrar32 at all.
    {"libarchive/test_read_format_rar.rar", {QStringLiteral("unrar.dll")}, "RAR_NODLL", ""},
    {"libarchive/test_read_format_rar5_multiarchive.part01.rar", {QStringLiteral("unrar.dll")}, "RAR_NODLL", ""},
    {"libarchive/test_read_format_rar5_compressed.rar", {QStringLiteral("unrar32.dll")}, "RAR32_NODLL", ""},
    {"libarchive/test_read_format_rar4_encrypted.rar",
     {QStringLiteral("unrar32.dll"), QStringLiteral("unrar.dll")}, "RAR32_NODLL", ""},
    {"libarchive/test_read_format_cab_lzx_e8.cab", {QStringLiteral("cab32.dll")}, "CAB_NODLL", ""},
    {"libarchive/test_read_format_lha_header2.lzh", {QStringLiteral("unlha32.dll")}, "LZH_NODLL", ""},
    {"lzh/lha_unix114i/h2_lh7.lzh", {QStringLiteral("unlha32.dll")}, "LZH_NODLL", ""},
    {"lzh/lha213/sfx.exe", {QStringLiteral("unlha32.dll")}, "", ""},
    // A module that is missing changes nothing for the others' archives.
    {"libarchive/test_read_format_cab_multi.p2.cab", {QStringLiteral("tar32.dll")}, "CAB", "CAB"},
    {"libarchive/test_compat_gzip_1.tgz", {QStringLiteral("unlha32.dll"), QStringLiteral("cab32.dll")}, "TAR_GZ",
     "TAR"},
    {"lzh/lha255e/sfx.exe", {QStringLiteral("unzip32.dll"), QStringLiteral("7-zip32.dll")}, "LZH_EXE", "LZH"},
};

TEST(CorpusClassification, ArchivesWithSomeModulesMissing)
{
    const QStringList built = BuiltModuleFiles();
    ASSERT_EQ(built, kExpectedBuilt);

    for (const WithoutModules &row : kWithoutModules) {
        SCOPED_TRACE(row.file);
        SCOPED_TRACE(qPrintable(row.missing.join(QLatin1Char(' '))));
        TestEnv t;
        int extraction = 0;
        for (const QString &name : built) {
            if (row.missing.contains(name))
                continue;
            ASSERT_TRUE(QFile::copy(kModuleDir + QLatin1Char('/') + name,
                                    t.folders.program + QLatin1Char('/') + name));
            for (const RosterEntry &entry : Roster()) {
                if (name == QString::fromUtf8(entry.fileName) && entry.countsForExtraction)
                    ++extraction;
            }
        }
        ASSERT_EQ(DetectArchiverLibraries(t.archivers, t.folders), extraction);
        for (const QString &name : row.missing) {
            for (const RosterEntry &entry : Roster()) {
                if (name == QString::fromUtf8(entry.fileName)) {
                    EXPECT_FALSE(t.archivers.availability.has(entry.id)) << qPrintable(name);
                }
            }
        }

        const QString path = CorpusPath(row.file);
        EXPECT_EQ(ClassifyArchive(t.archivers, path).toStdString(), row.detailed);
        EXPECT_EQ(QuickArchiveType(t.archivers, path).toStdString(), row.quick);
    }
}

}  // namespace
}  // namespace zb
