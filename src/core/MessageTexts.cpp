/*
 * Builds the Japanese texts for the program's prompts and messages. Each function is a pure string
 * builder with no shared state. Names and paths are wrapped in double quotes through Quoted, and
 * lines are joined with kCrLf. Some texts choose their wording from a flag or a count, and some
 * build on others: ArchivesPartlyExtracted starts with ArchivesExtracted. Many texts use
 * half-width katakana, and several second lines begin with a space; both are part of the text as
 * shown.
 */
#include "MessageTexts.h"

namespace zb::texts {

namespace {

// Adds no escaping, so a quote already inside the text is shown as is.
QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

// Two lines: the quoted path is not found, then that it was moved, renamed or deleted.
QString FileMissing(const QString &path)
{
    return Quoted(path) + QStringLiteral(" が見あたりません。") + kCrLf
        + QStringLiteral(" 移動、ﾘﾈｰﾑ、または削除されています。");
}

// The reasons are tested in order, so a count of 0 wins even when notAnArchive is true: for
// example, (name, 0, true) gives the no-DLL reason.
QString CannotOpen(const QString &fileName, int extractLibraryCount, bool notAnArchive)
{
    QString reason;
    if (extractLibraryCount == 0)
        reason = QStringLiteral(" DLLが導入されていません。");
    else if (notAnArchive)
        reason = QStringLiteral(" 指定したﾌｧｲﾙは、書庫ﾌｧｲﾙではありません。");
    else
        reason = QStringLiteral(" 指定したﾌｧｲﾙは、自己解凍書庫ではありません。");
    return Quoted(fileName) + QStringLiteral(" を開けません。") + kCrLf + reason;
}

// The quoted part is "Drive " followed by the drive's name, then that the drive is missing and its
// connection should be checked.
QString DriveNotFound(const QString &drive)
{
    return Quoted(QStringLiteral("Drive ") + drive) + QStringLiteral(" ﾄﾞﾗｲﾌﾞが見あたりません。") + kCrLf
        + QStringLiteral(" ﾄﾞﾗｲﾌﾞの接続状態を確認して下さい。");
}

// Removable drives and CD-ROMs advise inserting a disk, and the other kinds say the device is not
// ready; floppy only changes the wording for a removable drive.
QString DriveNotAccessible(const QString &drive, DriveType type, bool floppy)
{
    const QString setDisk = QStringLiteral(" ﾃﾞｨｽｸをｾｯﾄして下さい。");
    const QString notReady = QStringLiteral(" ﾃﾞﾊﾞｲｽの準備ができていません。");
    QString kind;
    QString advice;
    switch (type) {
    case DriveType::Removable:
        kind = floppy ? QStringLiteral("ﾌﾛｯﾋﾟｰﾃﾞｨｽｸ") : QStringLiteral("ﾘﾑｰﾊﾞﾌﾞﾙﾃﾞｨｽｸ");
        advice = setDisk;
        break;
    case DriveType::Fixed:
        kind = QStringLiteral("ﾊｰﾄﾞﾃﾞｨｽｸ");
        advice = notReady;
        break;
    case DriveType::Network:
        // A network drive returns early with one line: the bare drive quoted without the "Drive "
        // prefix, and no advice line.
        return Quoted(drive) + QStringLiteral(" にｱｸｾｽできません。");
    case DriveType::CdRom:
        kind = QStringLiteral("CD-ROM");
        advice = setDisk;
        break;
    case DriveType::RamDisk:
        kind = QStringLiteral("RAM ﾃﾞｨｽｸ");
        advice = notReady;
        break;
    case DriveType::Unknown:
    default:
        kind = QStringLiteral("指定ﾄﾞﾗｲﾌﾞ");
        advice = notReady;
        break;
    }
    return Quoted(QStringLiteral("Drive ") + drive) + QLatin1Char(' ') + kind
        + QStringLiteral("にｱｸｾｽできません。") + kCrLf + advice;
}

QString ProcessingError()
{
    return QStringLiteral("処理途中でエラーが発生しました。");
}

QString ReplaceExistingFile(const QString &path)
{
    return Quoted(path) + QStringLiteral(" は既に存在します。") + kCrLf
        + QStringLiteral("上書きしますか？");
}

// The quoted entry gets its own line only when it is not empty; otherwise the text goes straight
// to the request for a password.
QString PasswordRequest(const QString &archiveName, const QString &entry)
{
    QString text = Quoted(archiveName) + QStringLiteral(" はﾊﾟｽﾜｰﾄﾞで保護されています。");
    if (!entry.isEmpty())
        text += kCrLf + Quoted(entry);
    return text + kCrLf + QStringLiteral("ﾊﾟｽﾜｰﾄﾞを入力して下さい。");
}

QString PasswordNotEntered()
{
    // Says that no password was entered and that creating the archive is being stopped.
    return QStringLiteral("ﾊﾟｽﾜｰﾄﾞが入力されませんでした。") + kCrLf + QStringLiteral("書庫の作成を中止します。");
}

// The archive is solid, so no files can be added to it.
QString SolidArchiveCannotAdd(const QString &archiveName)
{
    return Quoted(archiveName) + QStringLiteral(" はｿﾘｯﾄﾞﾓｰﾄﾞで圧縮されています。") + kCrLf
        + QStringLiteral(" 追加圧縮できません。");
}

QString ExtractDestinationPrompt()
{
    return QStringLiteral("解凍先を指定して下さい。");
}

QString ExtractDestinationFailed()
{
    return QStringLiteral("解凍先の取得に失敗しました。");
}

QString FixedDestinationDescription()
{
    return QStringLiteral("解凍先に指定されているﾃﾞｨﾚｸﾄﾘ");
}

// The caller supplies the second line, which finishes the sentence begun on the first.
QString DamagedOrNotArchive(const QString &name, const QString &notArchiveLine)
{
    return Quoted(name) + QStringLiteral(" は書庫が破損しているか、") + kCrLf + notArchiveLine;
}

// The caller's line follows the library name and the "not installed" wording.
QString LibraryNotInstalled(const QString &libraryName, const QString &cannotExtractLine)
{
    return libraryName + QStringLiteral(" が未導入です。") + kCrLf + cannotExtractLine;
}

// archivesOnly only changes the noun counted in the total. For example, (3, 5, 2, true) says 3
// archives were extracted and 2 of the 5 archives given could not be.
QString ExtractionSummary(int extracted, int total, int failed, bool archivesOnly)
{
    return QString::number(extracted) + QStringLiteral("個の書庫ﾌｧｲﾙを解凍しました。") + kCrLf
        + QStringLiteral("指定した ") + QString::number(total)
        + (archivesOnly ? QStringLiteral("個の書庫ﾌｧｲﾙ中、") : QStringLiteral("個のﾌｧｲﾙ中、"))
        + QString::number(failed) + QStringLiteral("個については") + kCrLf
        + QStringLiteral("解凍できませんでした。");
}

QString ExtractionCancelled()
{
    return QStringLiteral("解凍処理をｷｬﾝｾﾙしました。");
}

// Counts further items, as in "ほか 4 件" for a count of 4.
QString MoreWarnings(int count)
{
    return QStringLiteral("ほか ") + QString::number(count) + QStringLiteral(" 件");
}

QString CopyDestinationMissing()
{
    return QStringLiteral("コピー先を取得できませんでした。");
}

QString CopyFailed()
{
    return QStringLiteral("コピーできませんでした。");
}

// The count goes into the second line as the number of files to copy to the chosen place.
QString ChooseCopyDestination(int count)
{
    return QStringLiteral("ｺﾋﾟｰ先を指定して下さい。") + kCrLf + QStringLiteral("指定した場所に ") + QString::number(count)
        + QStringLiteral("個のﾌｧｲﾙをｺﾋﾟｰします。");
}

QString CopyUnknownMethod()
{
    return QStringLiteral("未知の形式で圧縮されています。") + kCrLf + QStringLiteral("処理することができません。");
}

QString CopyInterrupted()
{
    return QStringLiteral("処理が中断されました。");
}

QString CopyNotDone()
{
    return QStringLiteral("処理できませんでした。");
}

QString OpenQuickViewer()
{
    return QStringLiteral("ｸｲｯｸﾋﾞｭｰｱ で開きますか？");
}

// Builds the quotes itself instead of calling Quoted; the result is the same, the name in double
// quotes.
QString InnerArchiveQuestion(const QString &name)
{
    return QLatin1Char('"') + name + QStringLiteral("\" は書庫ﾌｧｲﾙです。") + kCrLf + QStringLiteral(" 解凍しますか？");
}

// Says the named file is a Windows program that cannot run in this environment.
QString WindowsProgramNotRun(const QString &name)
{
    return QLatin1Char('"') + name + QStringLiteral("\" は Windows のﾌﾟﾛｸﾞﾗﾑです。") + kCrLf
        + QStringLiteral("この環境では実行できません。");
}

QString SelectedExtractionFailed()
{
    return QStringLiteral("指定ﾌｧｲﾙの解凍に失敗しました。");
}

QString ChooseDestinationForArchive(const QString &name)
{
    // The three ChooseDestination texts share the first line and differ in what the second line
    // says goes there.
    return QStringLiteral("解凍先を指定して下さい。") + kCrLf + QStringLiteral("指定した場所に \"") + name
        + QStringLiteral("\" を解凍します。");
}

QString ChooseDestinationForEntries(int count)
{
    return QStringLiteral("解凍先を指定して下さい。") + kCrLf + QStringLiteral("指定した場所に ") + QString::number(count)
        + QStringLiteral("個のﾌｧｲﾙを解凍します。");
}

QString ChooseDestinationForInnerArchive(const QString &name)
{
    return QStringLiteral("解凍先を指定して下さい。") + kCrLf + QStringLiteral("指定した場所に \"") + name
        + QStringLiteral("\" の格納ﾌｧｲﾙを直接解凍します。");
}

QString DetectingArchives()
{
    return QStringLiteral("書庫ﾌｧｲﾙ検出中．．．");
}

// For example, (2, 7, path) gives "2/7" followed by the extracting wording and the path, unquoted.
QString ExtractingProgress(int index, int count, const QString &path)
{
    return QString::number(index) + QLatin1Char('/') + QString::number(count) + QStringLiteral(" 解凍中．．． ") + path;
}

QString ArchiveExtracted(const QString &name)
{
    return QLatin1Char('"') + name + QStringLiteral("\" を解凍しました。");
}

QString ArchivesExtracted(int count)
{
    return QString::number(count) + QStringLiteral("個の書庫ﾌｧｲﾙを解凍しました。");
}

// Reuses ArchivesExtracted for the first line, so the two stay worded alike.
QString ArchivesPartlyExtracted(int extracted, int total, int failed)
{
    return ArchivesExtracted(extracted) + kCrLf + QString::number(total) + QStringLiteral("個の書庫ﾌｧｲﾙ中、")
        + QString::number(failed) + QStringLiteral("個については") + kCrLf + QStringLiteral("解凍できませんでした。");
}

QString ExtractionFailed()
{
    return QStringLiteral("解凍できませんでした。");
}

QString UnknownMethod()
{
    return QStringLiteral("未知の形式で圧縮されています。") + kCrLf
        + QStringLiteral("解凍することができません。");
}

QString ExtractionInterrupted()
{
    return QStringLiteral("解凍処理が中断されました。");
}

// copyWording swaps two lines between copying and extracting; the in-use line and the quoted file
// name are the same either way.
QString ReplaceInUse(const QString &fileName, bool copyWording)
{
    return (copyWording ? QStringLiteral("ｺﾋﾟｰするﾌｧｲﾙと同じ名前のﾌｧｲﾙが、")
                        : QStringLiteral("解凍するﾌｧｲﾙと同じ名前のﾌｧｲﾙが、"))
        + kCrLf
        + (copyWording ? QStringLiteral("ｺﾋﾟｰ先に既に存在します。") : QStringLiteral("解凍先に既に存在します。"))
        + kCrLf + QStringLiteral("受け側のﾌｧｲﾙは、現在使用中です。") + kCrLf + Quoted(fileName)
        + QStringLiteral(" を置換できません。");
}

// Asks whether to extract the archive without creating the folder, because a file already holds
// the folder's name.
QString ExtractFolderBlockedByFile(const QString &folderName, const QString &archiveName)
{
    return QStringLiteral("解凍先のﾌｫﾙﾀﾞ ") + Quoted(folderName) + QStringLiteral(" を作成できません。")
        + kCrLf + QStringLiteral("作成するﾌｫﾙﾀﾞと同じ名前のﾌｧｲﾙが存在します。") + kCrLf
        + QStringLiteral("ﾌｫﾙﾀﾞを作成せずに ") + Quoted(archiveName) + QStringLiteral(" を解凍しますか？");
}

// The first line begins with a space, and the quoted archive name starts the second line.
QString WrongPassword(const QString &archiveName)
{
    return QStringLiteral(" パスワードが正しくありません。") + kCrLf + Quoted(archiveName)
        + QStringLiteral(" を解凍できません。");
}

QString TopFolderBlockedByFile(const QString &top)
{
    return QStringLiteral("ﾌｫﾙﾀﾞ ") + Quoted(top) + QStringLiteral(" を作成できません。") + kCrLf
        + QStringLiteral("解凍先に同じ名前のﾌｧｲﾙが存在します。");
}

QString FolderMissingCreate(const QString &description, const QString &folder)
{
    // A folder shorter than 16 characters stays on the same line as "does not exist"; a longer one
    // gets its own line. For example, "/tmp/x" (6 characters) stays on one line.
    const QString missing = folder.size() < 16
        ? Quoted(folder) + QStringLiteral(" が存在しません。")
        : Quoted(folder) + kCrLf + QStringLiteral("が存在しません。");
    // Two kCrLf in a row leave a blank line before the question of whether to create the folder.
    return description + kCrLf + missing + kCrLf + kCrLf + QStringLiteral("作成しますか？");
}

QString FolderBlockedByFile(const QString &path)
{
    return Quoted(path) + QStringLiteral(" を作成できません。") + kCrLf
        + QStringLiteral(" 作成するﾌｫﾙﾀﾞと同じ名前のﾌｧｲﾙが存在します。");
}

QString CannotCreateFolder(const QString &path)
{
    return Quoted(path) + QStringLiteral(" を作成できません。");
}

QString NoLibraryToExtract()
{
    return QStringLiteral("DLLが導入されていないため、解凍できません。");
}

QString NoArchiveFound(int extractLibraryCount)
{
    // Only a count of exactly 9 gives the shorter text; any other count adds the lines about
    // formats whose DLLs are not installed.
    if (extractLibraryCount == 9) {
        return QStringLiteral("書庫ﾌｧｲﾙを検出できませんでした。") + kCrLf
            + QStringLiteral("指定したﾌｧｲﾙは書庫ﾌｧｲﾙでないか、") + kCrLf
            + QStringLiteral("書庫が破損しています。");
    }
    return QStringLiteral("書庫ﾌｧｲﾙを検出できませんでした。") + kCrLf
        + QStringLiteral("指定したﾌｧｲﾙは書庫ﾌｧｲﾙでないか、破損しています。") + kCrLf
        + QStringLiteral("また、未導入の DLLがある場合は、導入されていない") + kCrLf
        + QStringLiteral("DLLの対応形式を検出、解凍できません。");
}

}  // namespace zb::texts
