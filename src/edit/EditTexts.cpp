/*
 * Builds the message texts for deleting archive entries, renaming, and converting archives. Each
 * function returns a new string. Names are wrapped in double quotes, lines are joined with kCrLf,
 * and every deletion confirmation ends with the shared question kAskSure.
 */
#include "edit/EditTexts.h"

#include "core/MessageTexts.h"

namespace zb::texts {

namespace {

// Adds double quotes around the text without escaping, so a name that itself contains quotes is
// shown as it is.
QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QString kAskSure = QStringLiteral("よろしいですか？");

}  // namespace

QString DeleteModuleMissing(const QString &moduleFile)
{
    return Quoted(moduleFile) + QStringLiteral(" が未導入です。") + kCrLf + QStringLiteral(" 削除できません。");
}

QString CannotDelete()
{
    return QStringLiteral("削除できません。");
}

QString ReadOnlyArchiveNoDelete(const QString &archiveName)
{
    return Quoted(archiveName) + QStringLiteral(" は読み取り専用ﾌｧｲﾙです。") + kCrLf
        + QStringLiteral(" 格納ﾌｧｲﾙを削除できません。");
}

QString DeleteWholeArchive(const QString &archiveName)
{
    return QStringLiteral("格納ﾌｧｲﾙが、すべて削除指定されました。") + kCrLf + QStringLiteral("書庫ﾌｧｲﾙ ")
        + Quoted(archiveName) + QStringLiteral(" を削除します。") + kCrLf + kCrLf + kAskSure;
}

QString EntryDeletionFailed()
{
    return QStringLiteral("格納ﾌｧｲﾙの削除に失敗しました。");
}

QString DeleteOneFile(const QString &name)
{
    // DeleteOneFile and DeleteFiles put the question on the next line, while the folder and
    // whole-archive texts leave a blank line before it.
    return Quoted(name) + QStringLiteral(" を書庫から削除します。") + kCrLf + QLatin1Char(' ') + kAskSure;
}

QString DeleteOneFolder(const QString &name, const QString &folderPath)
{
    return QStringLiteral("ﾌｫﾙﾀﾞ ") + Quoted(name) + QStringLiteral(" と ") + Quoted(folderPath)
        + QStringLiteral(" 以下の") + kCrLf + QStringLiteral("すべてのﾌｧｲﾙを書庫から削除します。") + kCrLf + kCrLf
        + kAskSure;
}

QString DeleteFiles(int count)
{
    // count is printed as given, so a 0 or negative value appears unchanged in the message.
    return QStringLiteral("指定した ") + QString::number(count) + QStringLiteral("個のﾌｧｲﾙを書庫から削除します。")
        + kCrLf + kAskSure;
}

QString DeleteFolders(int count)
{
    return QStringLiteral("指定した ") + QString::number(count) + QStringLiteral("個のﾌｫﾙﾀﾞと、ﾌｫﾙﾀﾞ内の") + kCrLf
        + QStringLiteral("すべてのﾌｧｲﾙを削除します。") + kCrLf + kCrLf + kAskSure;
}

QString DeleteFilesAndFolder(const QString &folderName)
{
    return QStringLiteral("指定したﾌｧｲﾙ、ﾌｫﾙﾀﾞと ") + Quoted(folderName) + QStringLiteral(" 以下の") + kCrLf
        + QStringLiteral("すべてのﾌｧｲﾙを書庫から削除します。") + kCrLf + kCrLf + kAskSure;
}

QString DeleteFilesAndFolders()
{
    return QStringLiteral("指定したﾌｧｲﾙ、ﾌｫﾙﾀﾞと、ﾌｫﾙﾀﾞ内の") + kCrLf + QStringLiteral("すべてのﾌｧｲﾙを削除します。")
        + kCrLf + kCrLf + kAskSure;
}

QString DeletionNotDone()
{
    return QStringLiteral("削除できませんでした。");
}

QString SolidArchiveNoDelete(const QString &archiveName)
{
    return Quoted(archiveName) + QStringLiteral(" はｿﾘｯﾄﾞﾓｰﾄﾞで圧縮されています。") + kCrLf
        + QStringLiteral(" 格納ﾌｧｲﾙを削除できません。");
}

QString ArchiveDeletionFailed()
{
    return QStringLiteral("書庫ﾌｧｲﾙの削除に失敗しました。");
}

QString EnterFileName()
{
    return QStringLiteral("ﾌｧｲﾙ名を入力してください。");
}

QString ForbiddenNameCharacters()
{
    // The doubled backslash and the escaped quote are C++ escapes; the message shows a single
    // backslash and a single quote.
    return QStringLiteral("ﾌｧｲﾙ名に \\ / : , ; * ? \" < > | の文字は使用できません。");
}

QString NameTaken(const QString &name)
{
    return QStringLiteral("名前を変更できません。") + kCrLf + QStringLiteral("指定した ") + Quoted(name)
        + QStringLiteral(" は既に存在します。") + kCrLf + QStringLiteral("別の名前を指定してください。");
}

QString RenameReadOnlyArchive(const QString &archiveName, const QString &newName)
{
    return Quoted(archiveName) + QStringLiteral(" は読み取り専用ﾌｧｲﾙです。") + kCrLf + Quoted(newName)
        + QStringLiteral(" に変更しますか？");
}

QString ReadOnlyArchiveNoEntryRename(const QString &archiveName)
{
    return Quoted(archiveName) + QStringLiteral(" は読み取り専用ﾌｧｲﾙです。") + kCrLf
        + QStringLiteral("格納ﾌｧｲﾙの名前を変更できません。");
}

QString FolderNoRename()
{
    return QStringLiteral("ﾌｫﾙﾀﾞの名前は変更できません。");
}

QString CannotConvert(bool toSfx)
{
    // ConvertModuleMissing reuses this text, so both messages name the same target kind.
    return toSfx ? QStringLiteral("自己解凍書庫に変換できません。") : QStringLiteral("通常書庫に変換できません。");
}

QString ConvertModuleMissing(const QString &file, bool toSfx)
{
    // The file is quoted by hand with the same result as Quoted, and the refusal follows on the
    // next line after one space.
    return QLatin1Char('"') + file + QStringLiteral("\" が未導入です。") + kCrLf + QLatin1Char(' ') + CannotConvert(toSfx);
}

QString SourceWillNotBeKept(const QString &sourcePath)
{
    // sourcePath is shown in full and without quotes, unlike the names in the other texts.
    return QStringLiteral("変換元書庫は保存されません。") + kCrLf + QStringLiteral("変換元書庫： ") + sourcePath + kCrLf + kCrLf
        + QStringLiteral("よろしいですか？");
}

QString ConversionTargetExists(const QString &destination, const QString &name)
{
    // The full destination path comes first in quotes, then the new archive's name; each following
    // line starts with a space.
    return QLatin1Char('"') + destination + QLatin1Char('"') + kCrLf + QStringLiteral(" 作成する書庫 \"") + name
        + QStringLiteral("\" と同じ名前のﾌｧｲﾙが") + kCrLf + QStringLiteral(" 書庫の作成先に既に存在します。") + kCrLf + kCrLf
        + QStringLiteral(" 上書きしますか？");
}

QString ConversionFailed()
{
    return QStringLiteral("変換できませんでした。");
}

}  // namespace zb::texts
