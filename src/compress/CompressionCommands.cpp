/*
 * Turns the user's compression choices and stored settings into an ArchiverCommand for the
 * matching module, then runs it. RunCompression writes the entry list to a response file, gathers
 * choices and settings, and calls Compress. Compress asks for a YZ1 password when needed, builds
 * the command with the archive, base folder and response file as arguments, and interprets the
 * module's result. Each format's switches come from one builder found through a table, so a format
 * with no builder never reaches a module. Several settings are kept as their stored text and
 * pasted into switches unchanged.
 */
#include "compress/CompressionCommands.h"

#include "archiver/ArchiveListing.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "core/ProgramState.h"
#include "options/SettingKeys.h"
#include "options/Settings.h"

#include <QFile>
#include <array>

namespace zb {

namespace {

using Format = CreationFormatIndex;
using Kind = CompressionKind;

// Latin-1 suffices because every switch table here is plain ASCII.
QString Text(const char *text)
{
    return QString::fromLatin1(text);
}

// A number key read as the stored text, its default written as a number.
QString StoredText(const SettingsBackend &store, const NumberKey &key)
{
    // The default is turned into text, so a missing key reads the same way as a stored one.
    return ReadSetting(store, Text(key.name), QString::number(key.defaultValue));
}

// A stored text that is not the number 0 counts as set, text that is no
// number included.
bool StoredNonZero(const SettingsBackend &store, const NumberKey &key)
{
    bool number = false;
    // Examples: "0" and " 0 " read as not set, while "1" and "abc" read as set.
    const double value = StoredText(store, key).trimmed().toDouble(&number);
    return !number || value != 0.0;
}

// LZH: the method by level; the levels not named here make -lh5-.
struct LzhLevel {
    int level;
    const char *method;
};
constexpr LzhLevel kLzhLevels[] = {{6, "-jm3 "}, {7, "-jm4 "}};
constexpr const char *kLzhDefaultMethod = "-jm2 ";
constexpr const char *kLzhStoreMethod = "-jm0 ";

// CAB volumes by MultiVolume: 1.44 MB, 1.2 MB, 720 KB floppies in KB; the
// next value takes the size the user typed.
constexpr std::array<const char *, 3> kCabVolumeSizes = {"1423", "1221", "713"};
constexpr int kCabTypedVolumeSize = 3;

// 7Z: the -mx level of each level the options dialog offers; any other
// level makes the normal one.
constexpr std::array<const char *, 10> kSevenZipLevels = {
    "-mx=0 ", "-mx=1 ", "-mx=1 ", "-mx=5 ", "-mx=5 ", "-mx=5 ", "-mx=7 ", "-mx=7 ", "-mx=9 ", "-mx=9 ",
};
constexpr const char *kSevenZipOtherLevel = "-mx=5 ";

// ZIP made by 7-zip32: the deflate settings of the ZIP levels 1 to 9; 0 and
// any other level store.
constexpr std::array<const char *, 10> kZipThroughSevenZipLevels = {
    "-mx=0 ",
    "-mx=5 -mfb=8 -mpass=1 ",
    "-mx=5 -mfb=16 -mpass=1 ",
    "-mx=5 -mfb=32 -mpass=1 ",
    "-mx=5 -mfb=40 -mpass=2 ",
    "-mx=5 -mfb=56 -mpass=2 ",
    "-mx=9 -mfb=64 -mpass=3 ",
    "-mx=9 -mfb=80 -mpass=3 ",
    "-mx=9 -mfb=120 -mpass=3 ",
    "-mx=9 -mfb=160 -mpass=3 ",
};
constexpr const char *kZipThroughSevenZipOtherLevel = "-mx=0 ";

template <size_t N>
const char *ByLevel(const std::array<const char *, N> &table, int level, const char *other)
{
    // Example: level 9 in the 7Z table gives "-mx=9 ", while level 12 or -1 gives the other value.
    return level >= 0 && static_cast<size_t>(level) < N ? table[static_cast<size_t>(level)] : other;
}

bool Adding(const CompressionChoices &choices)
{
    return choices.decision == ExistingArchiveDecision::Add;
}

// The builder of each format, and the module it calls.
struct FormatBuilder {
    Format format;
    ArchiverCommand (*build)(const CompressionChoices &);
};
// A format missing from this table makes CompressionSwitches return nothing, and the compression
// is not started. Tar, Tgz and Tbz share one builder, which tells them apart by choices.format.
constexpr FormatBuilder kBuilders[] = {
    {Format::Lzh, LzhCompressionSwitches},
    {Format::Zip, ZipCompressionSwitches},
    {Format::Cab, CabCompressionSwitches},
    {Format::Tar, TarCompressionSwitches},
    {Format::Tgz, TarCompressionSwitches},
    {Format::Tbz, TarCompressionSwitches},
    {Format::Gza, BgaCompressionSwitches},
    {Format::Bza, BgaCompressionSwitches},
    {Format::Yz1, Yz1CompressionSwitches},
    {Format::SevenZip, SevenZipCompressionSwitches},
    {Format::ZipThroughSevenZip, ZipThroughSevenZipSwitches},
};

// Zip32j answers 12 when there was nothing to do: the archive is as wanted.
constexpr int32_t kZipNothingToDo = 12;

// Asks for the password of a new YZ1 archive and keeps it pending; false
// when none was given (the user has been told when the box came back empty).
bool AskYz1Password(Env &env, WindowHandle owner, const QString &title)
{
    QString password;
    // Any nonzero answer clears the pending password, kNoPassword from a module that cannot be
    // called included, so none from an earlier run is reused.
    if (env.archivers.module(ArchiverPrefix::Yz1).passwordDialog(owner, &password) != 0) {
        env.state.yz1.pending.clear();
        return false;
    }
    if (password.isEmpty()) {
        env.state.yz1.pending.clear();
        ShowInfoMessage(env.prompts, texts::PasswordNotEntered(), title);
        return false;
    }
    env.state.yz1.pending = password;
    return true;
}

}  // namespace

CompressionSettings ReadCompressionSettings(const SettingsBackend &store)
{
    CompressionSettings s;
    s.addNewFile = Read(store, keys::AddNewFile);
    s.addSysFile = Read(store, keys::AddSysFile);
    s.lzhLevel = Read(store, keys::CmpValueLzh);
    // The levels and the volume size are kept as stored text because they go into the switches as
    // written; the other settings are read as numbers.
    s.zipLevel = StoredText(store, keys::CmpValueZip);
    s.cabLevel = StoredText(store, keys::CmpValueCab);
    s.cabType = Read(store, keys::CabType);
    s.multiVolume = Read(store, keys::MultiVolume);
    s.volumeSize = StoredText(store, keys::VolumeSize);
    s.tarLevel = StoredText(store, keys::CmpValueTar);
    s.bgaLevel = StoredText(store, keys::CmpValueBga);
    s.yz1PublicKey = StoredNonZero(store, keys::PubCrypt);
    s.solid7z = Read(store, keys::Solid7z);
    s.header7z = Read(store, keys::Header7z);
    s.sevenZipLevel = Read(store, keys::CmpValue7z);
    return s;
}

ArchiverCommand LzhCompressionSwitches(const CompressionChoices &choices)
{
    const CompressionSettings &s = choices.settings;
    QString switches = Text(s.addNewFile == 1 ? "u " : "a ");
    const char *method = kLzhDefaultMethod;
    // The loop keeps the last row whose level matches: level 6 gives "-jm3 ", level 3 keeps "-jm2
    // ", and Store replaces either with "-jm0 ".
    for (const LzhLevel &row : kLzhLevels) {
        if (row.level == s.lzhLevel)
            method = row.method;
    }
    switches += Text(choices.kind == Kind::Store ? kLzhStoreMethod : method);
    switches += Text(s.addSysFile == 1 ? "-x1 -jsz1 -jss1 -z0 -a1 " : "-x1 -jsz1 -jss1 -z0 -a0 ");
    switches += Text(choices.subfolders == 1 ? "-r2 " : "-r0 ");
    return ArchiverCommand(ArchiverPrefix::Unlha, switches);
}

ArchiverCommand ZipCompressionSwitches(const CompressionChoices &choices)
{
    const CompressionSettings &s = choices.settings;
    QString switches;
    if (s.addNewFile == 1)
        switches += Text("-u ");
    if (choices.subfolders == 1)
        switches += Text("-r ");
    if (s.addSysFile == 1)
        switches += Text("-S ");
    if (choices.kind == Kind::Password)
        switches += Text("-e ");
    switches += Text("-D ");
    // Store forces level 0, so the switch reads "-0 "; otherwise the stored text is used, and "6"
    // gives "-6 ".
    const QString level = choices.kind == Kind::Store ? QStringLiteral("0") : s.zipLevel;
    switches += QLatin1Char('-') + level + QLatin1Char(' ');
    return ArchiverCommand(ArchiverPrefix::Zip, switches);
}

ArchiverCommand CabCompressionSwitches(const CompressionChoices &choices)
{
    const CompressionSettings &s = choices.settings;
    QString switches = Text("-a ");
    if (s.addSysFile == 0)
        switches += Text("-g ");
    // Recursion is asked for only when folders were chosen and subfolders are wanted.
    if (choices.folderCount > 0 && choices.subfolders == 1)
        switches += Text("-r ");
    if (choices.kind == Kind::MultiVolume) {
        // MultiVolume 0 to 2 picks a fixed size from the table, 3 takes the typed VolumeSize text,
        // and any other value adds no volume switch.
        if (s.multiVolume >= 0 && static_cast<size_t>(s.multiVolume) < kCabVolumeSizes.size())
            switches += Text("-v:") + Text(kCabVolumeSizes[static_cast<size_t>(s.multiVolume)]) + QLatin1Char(' ');
        else if (s.multiVolume == kCabTypedVolumeSize)
            switches += Text("-v:") + s.volumeSize + QLatin1Char(' ');
    }
    // Store takes precedence over the type setting. A nonzero CabType puts the stored level after
    // -ml, and zero uses -mz.
    if (choices.kind == Kind::Store)
        switches += Text("-ms ");
    else if (s.cabType != 0)
        switches += Text("-ml") + s.cabLevel + QLatin1Char(' ');
    else
        switches += Text("-mz ");
    return ArchiverCommand(ArchiverPrefix::Cab, switches);
}

ArchiverCommand TarCompressionSwitches(const CompressionChoices &choices)
{
    const CompressionSettings &s = choices.settings;
    QString switches = Text("-c -v ");
    if (s.addSysFile == 1)
        switches += Text("-AH ");
    // Plain Tar gets no compression switch; only Tgz and Tbz add one, carrying the stored level.
    if (choices.format == Format::Tgz)
        switches += Text("-z") + s.tarLevel + QLatin1Char(' ');
    else if (choices.format == Format::Tbz)
        switches += Text("-B") + s.tarLevel + QLatin1Char(' ');
    return ArchiverCommand(ArchiverPrefix::Tar, switches);
}

ArchiverCommand BgaCompressionSwitches(const CompressionChoices &choices)
{
    const CompressionSettings &s = choices.settings;
    QString switches = Text(s.addNewFile == 1 ? "a -n " : "a -n- ");
    switches += Text(s.addSysFile == 1 ? "-a " : "-a- ");
    switches += Text(choices.subfolders == 1 ? "-r " : "-r- ");
    // Bza uses -m2 and Gza uses -m1, each followed by the stored BGA level.
    switches += Text(choices.format == Format::Bza ? "-m2 -l" : "-m1 -l") + s.bgaLevel + QLatin1Char(' ');
    return ArchiverCommand(ArchiverPrefix::Bga, switches);
}

ArchiverCommand Yz1CompressionSwitches(const CompressionChoices &choices)
{
    QString switches = Text("c -i0 -x1 ");
    switches += Text(choices.subfolders == 1 ? "-r2 " : "-r0 ");
    ArchiverCommand command(ArchiverPrefix::Yz1, switches);
    if (choices.kind == Kind::Password)
        command.addQuotedSwitch(Text(choices.settings.yz1PublicKey ? "-P" : "-p") + choices.yz1Password);
    return command;
}

ArchiverCommand SevenZipCompressionSwitches(const CompressionChoices &choices)
{
    const CompressionSettings &s = choices.settings;
    QString switches = Text(s.addNewFile == 1 ? "u -t7z " : "a -t7z ");
    // The self-extracting switch, like solid mode below, is used only when a new archive is made,
    // never when adding to one. The sfx file is chosen by which ones are available.
    if (choices.selfExtracting && !Adding(choices))
        switches += Text(choices.has7zCSfx ? "-sfx7zC.sfx " : choices.has7zSfx ? "-sfx7z.sfx " : "-sfx ");
    switches += Text(choices.subfolders == 1 ? "-r0 " : "-r- ");
    switches += Text(s.solid7z == 1 && !Adding(choices) ? "-ms=on " : "-ms=off ");
    switches += Text(s.header7z == 1 ? "-mhc=on -mhcf=on " : "-mhc=off -mhcf=off ");
    // Store forces level 0; otherwise the stored 7Z level goes through ByLevel, so level 3 gives
    // "-mx=5 ".
    const int level = choices.kind == Kind::Store ? 0 : s.sevenZipLevel;
    switches += Text(ByLevel(kSevenZipLevels, level, kSevenZipOtherLevel));
    return ArchiverCommand(ArchiverPrefix::SevenZip, switches);
}

ArchiverCommand ZipThroughSevenZipSwitches(const CompressionChoices &choices)
{
    const CompressionSettings &s = choices.settings;
    QString switches = Text(s.addNewFile == 1 ? "u -tzip " : "a -tzip ");
    switches += Text(choices.subfolders == 1 ? "-r0 " : "-r- ");
    // The ZIP level is stored as text and converted here; "6" selects "-mx=9 -mfb=64 -mpass=3 ".
    const int level = choices.kind == Kind::Store ? 0 : SettingToNumber(s.zipLevel);
    switches += Text(ByLevel(kZipThroughSevenZipLevels, level, kZipThroughSevenZipOtherLevel));
    return ArchiverCommand(ArchiverPrefix::SevenZip, switches);
}

std::optional<ArchiverCommand> CompressionSwitches(const CompressionChoices &choices)
{
    for (const FormatBuilder &row : kBuilders) {
        if (row.format == choices.format)
            return row.build(choices);
    }
    return std::nullopt;
}

std::optional<ArchiverCommand> BuildCompressionCommand(const CompressionChoices &choices,
                                                       const QString &archivePath,
                                                       const QString &baseFolder,
                                                       const QString &responseFile)
{
    std::optional<ArchiverCommand> command = CompressionSwitches(choices);
    if (!command)
        return std::nullopt;
    // The argument order is fixed: the archive, the base folder with a trailing slash, then the
    // response file written after "@".
    command->addArgument(archivePath);
    command->addArgument(WithTrailingSlash(baseFolder));
    command->addResponseFile(responseFile);
    return command;
}

namespace {

// One compression with its response file written: asks what must be asked,
// calls the module and judges its answer.
int32_t Compress(Env &env, const CompressionChoices &choices, const QString &archivePath,
                 const QString &archiveFileName, const QString &baseFolder,
                 const QString &responseFile, WindowHandle owner, const QString &title)
{
    // This is checked first so an unsupported format returns before any password dialog opens. It
    // also guarantees that the build below cannot come back empty, which the dereference relies
    // on.
    if (!CompressionSwitches(choices))
        return kCompressionNotStarted;

    // asked is a copy, so the password can be filled in while choices stays as given; the checks
    // below still read choices.
    CompressionChoices asked = choices;
    if (choices.format == Format::Yz1) {
        // A YZ1 run without a password clears the pending one, so a password from an earlier run
        // is never sent.
        if (choices.kind != Kind::Password)
            env.state.yz1.pending.clear();
        else if (!AskYz1Password(env, owner, title))
            return kCompressionFailedReported;
        asked.yz1Password = env.state.yz1.pending;
    }

    const std::optional<ArchiverCommand> command =
        BuildCompressionCommand(asked, archivePath, baseFolder, responseFile);
    // A run that could not be made is read as 0.
    int32_t result = env.archivers.run(*command, owner, {title, archivePath}).value_or(0);

    // Nothing to do means the archive already matches what was asked, so it counts as success.
    if (choices.format == Format::Zip && result == kZipNothingToDo)
        result = 0;
    // Only a failed add to an existing 7Z archive is examined. If that archive is solid, the user
    // is told why, and the result becomes kCompressionFailedReported to mark the failure as
    // already shown.
    if (choices.format == Format::SevenZip && result != 0 && Adding(choices)
        && IsSolidSevenZip(env.archivers.module(ArchiverPrefix::SevenZip), archivePath, owner)) {
        ShowInfoMessage(env.prompts, texts::SolidArchiveCannotAdd(archiveFileName), title);
        result = kCompressionFailedReported;
    }
    return result;
}

}  // namespace

int32_t RunCompression(Env &env, const QString &destinationFolder, const QString &archiveFileName,
                       const QString &baseFolder, const QString &entryListText,
                       CreationFormatIndex format, CompressionKind kind, WindowHandle owner,
                       int subfolders, int folderCount, ExistingArchiveDecision decision,
                       const QString &title, bool selfExtracting)
{
    // The response file holds the entry list; an empty path means it could not be written, and
    // nothing is run.
    const QString responseFile = WriteResponseFile(env.temp, env.prompts, entryListText, title);
    if (responseFile.isEmpty())
        return kCompressionNotStarted;

    CompressionChoices choices;
    choices.format = format;
    choices.kind = kind;
    choices.subfolders = subfolders;
    choices.folderCount = folderCount;
    choices.decision = decision;
    choices.selfExtracting = selfExtracting;
    // The sfx availability flags are copied into choices, so the builders read everything they
    // need from choices alone.
    choices.has7zCSfx = env.archivers.availability.Has7zCSfx;
    choices.has7zSfx = env.archivers.availability.Has7zSfx;
    choices.settings = ReadCompressionSettings(env.settings);

    // The archive path is the destination folder joined with the file name; the bare name is
    // passed as well for the solid-archive message. The response file is removed afterwards,
    // whatever the result.
    const int32_t result = Compress(env, choices, JoinPath(destinationFolder, archiveFileName),
                                    archiveFileName, baseFolder, responseFile, owner, title);
    // The file is ours; unlinking it does not ask for write permission on it.
    QFile::remove(responseFile);
    return result;
}

}  // namespace zb
