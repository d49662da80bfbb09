/*
 * Gathers the captions of the edit and conversion prompts as shared constants and declares one
 * function for each message about deleting entries or whole archives, renaming entries, folders
 * and archives, and converting archives, with toSfx choosing the direction. Each text is therefore
 * built in one place, and callers pass only the names, paths or counts that vary in it. The
 * deletion and renaming code shows these messages under the titles declared here.
 */
#pragma once
// The messages of deleting and renaming entries and archives, each built in
// one place.

#include <QString>

namespace zb::texts {

// Because they are inline, each title is one object shared by every file that includes this
// header, not a separate copy in each file.
inline const QString kTitleEntryDelete = QStringLiteral("Zelkobar - 格納ﾌｧｲﾙ削除");
inline const QString kTitleArchiveDelete = QStringLiteral("Zelkobar - 書庫削除");
inline const QString kTitleRename = QStringLiteral("Zelkobar - ﾌｧｲﾙ名変更");
inline const QString kTitleFolderRename = QStringLiteral("Zelkobar - ﾌｫﾙﾀﾞ名変更");

// Deleting entries
QString DeleteModuleMissing(const QString &moduleFile);   // "<module>" が未導入です。 削除できません。
QString CannotDelete();                                   // 削除できません。
QString ReadOnlyArchiveNoDelete(const QString &archiveName);
QString DeleteWholeArchive(const QString &archiveName);   // 格納ﾌｧｲﾙが、すべて削除指定されました。 ...
QString EntryDeletionFailed();                            // 格納ﾌｧｲﾙの削除に失敗しました。
QString DeleteOneFile(const QString &name);
QString DeleteOneFolder(const QString &name, const QString &folderPath);
// count is the whole number of selected rows as the deletion code passes it, including rows that
// add no entry to the module's list.
QString DeleteFiles(int count);
QString DeleteFolders(int count);
// folderName is the one folder among the selected rows, the last folder the deletion code met.
QString DeleteFilesAndFolder(const QString &folderName);
QString DeleteFilesAndFolders();
QString DeletionNotDone();                                // 削除できませんでした。
QString SolidArchiveNoDelete(const QString &archiveName);
QString ArchiveDeletionFailed();                          // 書庫ﾌｧｲﾙの削除に失敗しました。

// Renaming
QString EnterFileName();                                  // ﾌｧｲﾙ名を入力してください。
QString ForbiddenNameCharacters();                        // ﾌｧｲﾙ名に \ / : ... の文字は使用できません。
QString NameTaken(const QString &name);                   // 名前を変更できません。 ...
QString RenameReadOnlyArchive(const QString &archiveName, const QString &newName);
QString ReadOnlyArchiveNoEntryRename(const QString &archiveName);
QString FolderNoRename();                                 // ﾌｫﾙﾀﾞの名前は変更できません。

// Converting
QString CannotConvert(bool toSfx);                        // 自己解凍書庫に変換できません。 / 通常書庫に変換できません。
QString ConvertModuleMissing(const QString &file, bool toSfx);
QString SourceWillNotBeKept(const QString &sourcePath);   // 変換元書庫は保存されません。 ...
QString ConversionTargetExists(const QString &destination, const QString &name);
QString ConversionFailed();                               // 変換できませんでした。

}  // namespace zb::texts
