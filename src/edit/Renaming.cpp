/*
 * Checks and carries out the end of a label edit in either list. For an entry, the edited name is
 * validated and checked against the other rows, then passed to the archiver's rename command for
 * LZH or GZA/BZA archives. For the open archive, the name is validated, given the type's extension
 * when it lacks a known one and checked against existing files; the rename on disk happens later,
 * through RenameArchiveOnDisk. Both paths write the name and path they settled on into RenameState
 * before returning, because the window's deferred actions read them from there.
 */
#include "edit/Renaming.h"

#include "archiver/ArchiverCommand.h"
#include "core/ArchiveKinds.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "edit/EditTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>

namespace zb {

namespace {

// The same characters the header lists; any one of them refuses a name.
const QString kForbidden = QStringLiteral("\\/:,;*?\"<>|");

bool IsAnyOf(const QString &key, std::initializer_list<const char *> keys)
{
    for (const char *k : keys) {
        if (key == QLatin1String(k))
            return true;
    }
    return false;
}

// The text after the last ".", empty without one.
QString ExtensionOf(const QString &name)
{
    // Example: "a.tar.gz" gives "gz", while "readme" and "name." both give an empty string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Trailing dots (and the blanks among them) removed; true when any were.
bool DropTrailingDots(QString *name)
{
    // Example: "abc. ." becomes "abc" with true; "abc  " loses its blanks but gives false, since
    // no dot was removed.
    bool corrected = false;
    while (name->endsWith(QLatin1Char('.')) || name->endsWith(QLatin1Char(' '))) {
        corrected = corrected || name->endsWith(QLatin1Char('.'));
        name->chop(1);
    }
    return corrected;
}

// The edit is undone, and the timer is armed only when there is an action to run, so Cancel(0)
// ends quietly.
LabelEditEnd Cancel(int action)
{
    return {false, action, action != 0, false};
}

// A missing path makes equivalent report an error, which counts as not the same file.
bool SameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(a.toStdString(), b.toStdString(), error) && !error;
}

}  // namespace

bool HasForbiddenNameCharacter(const QString &name)
{
    for (const QChar c : name) {
        if (kForbidden.contains(c))
            return true;
    }
    return false;
}

QString ArchiveTypeExtension(const QString &key)
{
    // Any type marked self-extracting gets ".exe" before the table is consulted.
    if (const ArchiveTypeInfo *info = ArchiveTypeFor(key); info != nullptr && info->selfExtracting)
        return QStringLiteral(".exe");
    static const QList<QPair<QString, QString>> kAppended = {
        {QStringLiteral("LZH"), QStringLiteral(".lzh")},     {QStringLiteral("ZIP"), QStringLiteral(".zip")},
        {QStringLiteral("7ZIPDll_ZIP"), QStringLiteral(".zip")}, {QStringLiteral("CAB"), QStringLiteral(".cab")},
        {QStringLiteral("TAR"), QStringLiteral(".tar")},     {QStringLiteral("TAR_GZ"), QStringLiteral(".tgz")},
        {QStringLiteral("TAR_BZ2"), QStringLiteral(".tbz")}, {QStringLiteral("TAR_Z"), QStringLiteral(".taz")},
        {QStringLiteral("GZ"), QStringLiteral(".gz")},       {QStringLiteral("BZ2"), QStringLiteral(".bz2")},
        {QStringLiteral("Z"), QStringLiteral(".z")},         {QStringLiteral("BGA_GZA"), QStringLiteral(".gza")},
        {QStringLiteral("BGA_BZA"), QStringLiteral(".bza")}, {QStringLiteral("YZ1"), QStringLiteral(".yz1")},
        {QStringLiteral("RAR"), QStringLiteral(".rar")},     {QStringLiteral("7-ZIP"), QStringLiteral(".7z")},
    };
    // Keys must match exactly; a key absent from the table yields an empty string, so nothing is
    // appended.
    for (const auto &[typeKey, extension] : kAppended) {
        if (typeKey == key)
            return extension;
    }
    return {};
}

LabelEditEnd AfterEntryLabelEdit(Env &env, const EditContext &context, const OpenArchive &archive,
                                 RenameState &rename, const QString &edited, int rowIndex, const ListedRow &row,
                                 const QStringList &otherRows)
{
    using namespace rename_action;
    QString name = edited.trimmed();
    // Stored before any check, so a deferred message can show what was typed.
    rename.RenameNewName = name;
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return Cancel(EntryEmptyName);
    if (HasForbiddenNameCharacter(name))
        return Cancel(EntryForbidden);
    // The read-only check comes before trailing dots are dropped, so a read-only archive is
    // refused even for a name that turns out unchanged.
    if (IsReadOnlyFile(archive.path))
        return Cancel(EntryReadOnly);
    const bool corrected = DropTrailingDots(&name);
    rename.RenameNewName = name;
    // Once the dots are gone, "abc." typed for entry "abc" is no change and ends without action.
    if (row.name == name)
        return Cancel(0);
    if (row.folder)
        return Cancel(EntryFolder);
    const QString oldExtension = ExtensionOf(row.name).toUpper();
    const QString oldPath = row.path + row.name;
    rename.RenameNewPath = row.path + name;
    rename.RenameEntryIndex = rowIndex;
    // The new path is compared case-insensitively with every other row, so renaming to "A.TXT"
    // beside "a.txt" is refused.
    for (const QString &other : otherRows) {
        if (other.compare(rename.RenameNewPath, Qt::CaseInsensitive) == 0)
            return Cancel(EntryExists);
    }

    std::optional<ArchiverCommand> command;
    if (IsAnyOf(archive.typeKey, {"LZH", "LZH_EXE"})) {
        command.emplace(ArchiverPrefix::Unlha, QStringLiteral("n -n1 -p1 -r0 "));
        command->addArgument(archive.path).addArgument(oldPath).addSwitchArgument(QStringLiteral("-gr") + rename.RenameNewPath);
    } else if (IsAnyOf(archive.typeKey, {"BGA_GZA", "BGA_BZA", "BGA_GZA_EXE", "BGA_BZA_EXE"})) {
        command.emplace(ArchiverPrefix::Bga, QStringLiteral("n "));
        command->addArgument(archive.path).addArgument(oldPath).addSwitchArgument(QStringLiteral("-f") + rename.RenameNewPath);
    }
    if (command) {
        std::optional<int32_t> result;
        if (context.setBusy)
            context.setBusy(true);
        result = env.archivers.run(*command, context.window, {texts::kTitleRename, archive.path});
        if (context.setBusy)
            context.setBusy(false);
        // A module that could not be called renamed nothing.
        if (result.value_or(-1) != 0)
            return Cancel(0);
    }
    // Example: "a.txt" to "a.TXT" only refits the columns, while "a.txt" to "a.doc", or any dot
    // correction, relists the archive.
    const bool relist = corrected || ExtensionOf(name).toUpper() != oldExtension;
    return {true, relist ? EntryRelist : EntryFitColumns, true, false};
}

LabelEditEnd AfterArchiveLabelEdit(const OpenArchive &archive, RenameState &rename, const QString &edited)
{
    using namespace rename_action;
    QString name = edited.trimmed();
    rename.RenameNewName = name;
    // An unchanged name ends before validation, so it never reports an error.
    if (name == archive.name)
        return Cancel(0);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return Cancel(ArchiveEmptyName);
    if (HasForbiddenNameCharacter(name))
        return Cancel(ArchiveForbidden);
    LabelEditEnd end;
    // Here ArchiveReadOnly marks the corrected name; only the action code is set, and the timer is
    // not armed.
    if (DropTrailingDots(&name))
        end.action = ArchiveReadOnly;  // the mark that the row is rebuilt
    const QString typed = ExtensionOf(name).toLower();
    // An extension counts when a family knows it or it is "exe". Example: "backup" for an LZH
    // archive becomes "backup.lzh", and the row is marked stale.
    const bool recognised = !typed.isEmpty() && (FamilyForExtension(typed.toUpper()) || typed == QLatin1String("exe"));
    const QString appended = ArchiveTypeExtension(archive.typeKey);
    rename.RenameRowStale = false;
    if (!recognised && !appended.isEmpty()) {
        name += appended;
        rename.RenameRowStale = true;
    }
    // A typed extension that differs from the old one also makes the row stale, e.g. "a.zip"
    // renamed to "a.exe".
    if (ExtensionOf(archive.name).toLower() != typed)
        rename.RenameRowStale = true;
    rename.RenameNewName = name;
    // The folder keeps its trailing slash; a path without any slash gives an empty folder.
    const QString folder = archive.path.left(archive.path.lastIndexOf(QLatin1Char('/')) + 1);
    rename.RenameNewPath = folder + name;

    const bool caseOnly = name.compare(archive.name, Qt::CaseInsensitive) == 0;
    // The appended extension can restore the old name: "x" typed for "x.lzh" becomes "x.lzh" again
    // and ends quietly.
    if (caseOnly && name == archive.name)
        return Cancel(0);
    // A file under the new name is never replaced: on a file system that
    // tells letter case apart, a name differing only in case can be another file.
    if (QFileInfo::exists(rename.RenameNewPath) && (!caseOnly || !SameFile(rename.RenameNewPath, archive.path)))
        return Cancel(ArchiveExists);
    // Read-only is checked last, after every name check.
    if (IsReadOnlyFile(archive.path))
        return Cancel(ArchiveReadOnly);
    // action keeps any correction mark, and arm stays false.
    end.stands = true;
    end.renameNow = true;
    return end;
}

bool RenameArchiveOnDisk(const QString &path, const QString &newName)
{
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString oldName = path.mid(folder.size());
    const QString target = folder + newName;
    // QFile::rename does not overwrite an existing target, so a differing name never replaces
    // another file.
    if (newName.compare(oldName, Qt::CaseInsensitive) != 0)
        return QFile::rename(path, target) && QFileInfo::exists(target);
    // A change of letter case only goes through a free temporary name, "zb", eight hex digits and
    // ".tmp", looked for until none exists.
    QString temporary;
    do {
        temporary = folder + QStringLiteral("zb%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    } while (QFileInfo::exists(temporary));
    if (!QFile::rename(path, temporary))
        return false;
    // If the second step fails, the file is moved back; should that fail too, it stays under the
    // temporary name, and false is returned.
    if (!QFile::rename(temporary, target)) {
        QFile::rename(temporary, path);  // back under its old name
        return false;
    }
    return QFileInfo::exists(target);
}

}  // namespace zb
