/*
 * Builds the table of every setting with its kind and default text, and reads and writes each
 * typed key by name through the settings-store helpers. Each Read passes the key's own default to
 * those helpers. Folder-kind text keys get a drive-root fallback only through ReadFolder.
 */
#include "options/SettingKeys.h"

#include "options/Settings.h"
#include "platform/SettingsBackend.h"

#include <vector>

namespace zb {

namespace {

SettingRow Row(const NumberKey &key)
{
    return {key.name, SettingKind::Number, QString::number(key.defaultValue)};
}

SettingRow Row(const BoolKey &key)
{
    return {key.name, SettingKind::Bool, BoolSettingText(key.defaultValue)};
}

SettingRow Row(const MeasureKey &key)
{
    return {key.name, SettingKind::Measure, QString::number(key.defaultValue)};
}

SettingRow Row(const TextKey &key)
{
    // A text key whose default is the drive root is listed with the Folder kind, but its row keeps
    // the literal default text; only ReadFolder puts ProgramDriveRoot in its place.
    return {key.name, key.defaultIsDriveRoot ? SettingKind::Folder : SettingKind::Text,
            QString::fromUtf8(key.defaultValue)};
}

std::vector<SettingRow> MakeTable()
{
    using namespace keys;
    // The table order is this order: the fixed rows, then every RCFile key, the five single keys,
    // then every OldValue key.
    std::vector<SettingRow> rows = {
        Row(ExtOpt), Row(ExtDir), Row(ExtSet), Row(MkFolder), Row(MkFolderName), Row(MkFolderChk),
        Row(ArcType), Row(ArcOpt), Row(ArcDir), Row(ArcSet), Row(ArcSubFolder), Row(ArcName),
        Row(DropAct),
        Row(CmpValueLzh), Row(CmpValueZip), Row(CmpValueTar), Row(CmpValueBga), Row(CmpValueCab),
        Row(CmpValue7z), Row(CabType), Row(Solid7z), Row(Header7z), Row(MultiVolume),
        Row(VolumeSize), Row(Crypt), Row(SfxCrypt), Row(PubCrypt), Row(AddNewFile), Row(AddSysFile),
        Row(AddDlg), Row(ArcDlg), Row(SfxDlg), Row(OpenDirOpt), Row(OpenDir1), Row(OpenDir2),
        Row(MainLeft), Row(MainTop), Row(MainWidth), Row(MainHeight), Row(SplitX), Row(SplitY),
        Row(ToolBar), Row(ViewEvery), Row(ViewSelect), Row(mnuAddList), Row(mnuSelType),
        Row(AddRCFile),
    };
    for (const TextKey &key : RCFile)
        rows.push_back(Row(key));
    rows.push_back(Row(OpenDlgDir));
    rows.push_back(Row(OpenDlgFileDir));
    rows.push_back(Row(TabSet));
    rows.push_back(Row(Desktop));
    rows.push_back(Row(SendTo));
    for (const TextKey &key : OldValue)
        rows.push_back(Row(key));
    return rows;
}

// Key names are read as Latin-1, while default texts are read as UTF-8.
QString Name(const char *name)
{
    return QString::fromLatin1(name);
}

}  // namespace

std::span<const SettingRow> SettingTable()
{
    // Built once on the first call; the span refers to this static vector and stays valid for the
    // rest of the program.
    static const std::vector<SettingRow> table = MakeTable();
    return table;
}

int Read(const SettingsBackend &store, const NumberKey &key)
{
    return ReadSettingNumber(store, Name(key.name), key.defaultValue);
}

bool Read(const SettingsBackend &store, const BoolKey &key)
{
    return ReadSettingBool(store, Name(key.name), key.defaultValue);
}

double Read(const SettingsBackend &store, const MeasureKey &key)
{
    // A stored text is always converted; the default applies only when no value is stored at all.
    const std::optional<QString> text = store.value(Name(key.name));
    return text ? SettingToDouble(*text) : key.defaultValue;
}

QString Read(const SettingsBackend &store, const TextKey &key)
{
    return ReadSetting(store, Name(key.name), QString::fromUtf8(key.defaultValue));
}

QString ReadFolder(const SettingsBackend &store, const SpecialFolders &folders, const TextKey &key)
{
    // The fallback is worked out here, so a key whose default is the drive root falls back to the
    // program's drive root rather than to its literal default.
    const QString fallback = key.defaultIsDriveRoot ? ProgramDriveRoot(folders)
                                                    : QString::fromUtf8(key.defaultValue);
    return ReadSetting(store, Name(key.name), fallback);
}

bool Write(SettingsBackend &store, const NumberKey &key, int value)
{
    return WriteSetting(store, Name(key.name), QString::number(value));
}

bool Write(SettingsBackend &store, const BoolKey &key, bool value)
{
    return WriteSetting(store, Name(key.name), BoolSettingText(value));
}

bool Write(SettingsBackend &store, const MeasureKey &key, double value)
{
    // Up to 12 significant digits in the shortest form: 0.1 is written as "0.1", 1234567.891 as
    // "1234567.891".
    return WriteSetting(store, Name(key.name), QString::number(value, 'g', 12));
}

bool Write(SettingsBackend &store, const TextKey &key, const QString &value)
{
    return WriteSetting(store, Name(key.name), value);
}

}  // namespace zb
