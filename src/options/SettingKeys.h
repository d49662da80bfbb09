#pragma once
// Every key of the settings store with its kind and the default its readers
// pass, in one table. Readers use the typed keys below at the moment they
// need a value; nothing keeps a copy of the store.

#include <QString>
#include <span>

namespace zb {

class SettingsBackend;
class SpecialFolders;

// A number or option index ("0", "18"); check boxes are numbers "0"/"1".
struct NumberKey {
    const char *name;
    int defaultValue;
};
// A menu check state, "True" or "False".
struct BoolKey {
    const char *name;
    bool defaultValue;
};
// Free text, or a folder ending with "/". A folder key whose readers fall
// back to the program's drive root says so; its other readers pass "".
struct TextKey {
    const char *name;
    const char *defaultValue;
    bool defaultIsDriveRoot = false;
};
// A window measure in 1/1440 inch, possibly with a fraction.
struct MeasureKey {
    const char *name;
    double defaultValue;
};

namespace keys {
// Extraction
inline constexpr NumberKey ExtOpt{"ExtOpt", 1};            // 1 desktop, 2 archive's folder, 3 ExtDir
inline constexpr TextKey ExtDir{"ExtDir", ""};
inline constexpr NumberKey ExtSet{"ExtSet", 0};            // 1: ask at each extraction
inline constexpr NumberKey MkFolder{"MkFolder", 1};
inline constexpr NumberKey MkFolderName{"MkFolderName", 1};
inline constexpr NumberKey MkFolderChk{"MkFolderChk", 0};
// Compression
inline constexpr NumberKey ArcType{"ArcType", 0};
inline constexpr NumberKey ArcOpt{"ArcOpt", 1};
inline constexpr TextKey ArcDir{"ArcDir", ""};
inline constexpr NumberKey ArcSet{"ArcSet", 0};
inline constexpr NumberKey ArcSubFolder{"ArcSubFolder", 1};
inline constexpr NumberKey ArcName{"ArcName", 1};
inline constexpr NumberKey DropAct{"DropAct", 0};
// Compression details
inline constexpr NumberKey CmpValueLzh{"CmpValueLzh", 5};
inline constexpr NumberKey CmpValueZip{"CmpValueZip", 6};
inline constexpr NumberKey CmpValueTar{"CmpValueTar", 6};
inline constexpr NumberKey CmpValueBga{"CmpValueBga", 6};
inline constexpr NumberKey CmpValueCab{"CmpValueCab", 18};
inline constexpr NumberKey CmpValue7z{"CmpValue7z", 5};
inline constexpr NumberKey CabType{"CabType", 0};
inline constexpr NumberKey Solid7z{"Solid7z", 0};
inline constexpr NumberKey Header7z{"Header7z", 1};
inline constexpr NumberKey MultiVolume{"MultiVolume", 0};
inline constexpr NumberKey VolumeSize{"VolumeSize", 1423};
inline constexpr NumberKey Crypt{"Crypt", 0};
inline constexpr NumberKey SfxCrypt{"SfxCrypt", 0};
inline constexpr NumberKey PubCrypt{"PubCrypt", 0};
inline constexpr NumberKey AddNewFile{"AddNewFile", 0};
inline constexpr NumberKey AddSysFile{"AddSysFile", 1};
// Main window and drops onto it
inline constexpr NumberKey AddDlg{"AddDlg", 1};
inline constexpr NumberKey ArcDlg{"ArcDlg", 1};
inline constexpr NumberKey SfxDlg{"SfxDlg", 1};
inline constexpr NumberKey OpenDirOpt{"OpenDirOpt", 0};
inline constexpr TextKey OpenDir1{"OpenDir1", "", true};
inline constexpr TextKey OpenDir2{"OpenDir2", "", true};
inline constexpr MeasureKey MainLeft{"MainLeft", 0};
inline constexpr MeasureKey MainTop{"MainTop", 0};
inline constexpr MeasureKey MainWidth{"MainWidth", 8800};
inline constexpr MeasureKey MainHeight{"MainHeight", 5670};
inline constexpr MeasureKey SplitX{"SplitX", 2300};
inline constexpr MeasureKey SplitY{"SplitY", 2300};
inline constexpr BoolKey ToolBar{"ToolBar", true};
inline constexpr BoolKey ViewEvery{"ViewEvery", true};
inline constexpr BoolKey ViewSelect{"ViewSelect", true};
inline constexpr BoolKey mnuAddList{"mnuAddList", false};
inline constexpr BoolKey mnuSelType{"mnuSelType", false};
inline constexpr BoolKey AddRCFile{"AddRCFile", true};
inline constexpr TextKey RCFile[8] = {
    {"RCFile1", ""}, {"RCFile2", ""}, {"RCFile3", ""}, {"RCFile4", ""},
    {"RCFile5", ""}, {"RCFile6", ""}, {"RCFile7", ""}, {"RCFile8", ""},
};
inline constexpr TextKey OpenDlgDir{"OpenDlgDir", ""};
inline constexpr TextKey OpenDlgFileDir{"OpenDlgFileDir", ""};
// Options dialog and associations
inline constexpr NumberKey TabSet{"TabSet", 0};
inline constexpr NumberKey Desktop{"Desktop", 1};
inline constexpr NumberKey SendTo{"SendTo", 1};
// The file class an extension named before the program took it over, in the
// order .lzh .zip .cab .tar .tgz .tbz .taz .gz .bz2 .z .gza .bza .rar .yz1 .7z.
inline constexpr TextKey OldValue[15] = {
    {"OldLzhValue", ""}, {"OldZipValue", ""}, {"OldCabValue", ""}, {"OldTarValue", ""},
    {"OldTgzValue", ""}, {"OldTbzValue", ""}, {"OldTazValue", ""}, {"OldGzValue", ""},
    {"OldBz2Value", ""}, {"OldZValue", ""}, {"OldGzaValue", ""}, {"OldBzaValue", ""},
    {"OldRarValue", ""}, {"OldYz1Value", ""}, {"Old7zValue", ""},
};
}  // namespace keys

// The table: every key once, with its kind and default as text.
enum class SettingKind { Number, Bool, Text, Folder, Measure };
struct SettingRow {
    const char *name;
    SettingKind kind;
    QString defaultText;  // "" for folders whose default is the drive root
};
std::span<const SettingRow> SettingTable();

// Typed readers: the stored value, or the key's default when it is absent.
// Text that is no number or boolean reads as 0 / False.
int Read(const SettingsBackend &store, const NumberKey &key);
bool Read(const SettingsBackend &store, const BoolKey &key);
double Read(const SettingsBackend &store, const MeasureKey &key);
// A text key with its plain default ("" for the folder keys whose readers
// pass nothing else).
QString Read(const SettingsBackend &store, const TextKey &key);
// A folder key whose default is the program's drive root.
QString ReadFolder(const SettingsBackend &store, const SpecialFolders &folders, const TextKey &key);

// Typed writers; false when the store could not be written.
bool Write(SettingsBackend &store, const NumberKey &key, int value);
bool Write(SettingsBackend &store, const BoolKey &key, bool value);
bool Write(SettingsBackend &store, const MeasureKey &key, double value);
bool Write(SettingsBackend &store, const TextKey &key, const QString &value);

}  // namespace zb
