/*
 * Builds the Japanese message texts shown while making, adding to, individually compressing or
 * converting archives to self-extracting form, each returned as one QString whose lines are joined
 * with kCrLf. Two private helpers give the shared shape: Quoted wraps names in double quotes, and
 * Lines joins message lines, optionally in a window form led by the quoted archive path. Every
 * function takes plain values, reads no state and shows nothing; the caller passes the text on to
 * a message box.
 */
#include "compress/CompressionTexts.h"

#include "core/MessageTexts.h"

#include <QStringList>

namespace zb::texts {

namespace {

// Wraps text in double quotes with no escaping, so a name that itself holds a quote is shown as
// is.
QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The window form begins with the archive's path and indents its own lines.
QString Lines(const QStringList &lines, const QString &archivePath, bool windowForm)
{
    // Without the window form the lines are simply joined, so the archive path is ignored.
    if (!windowForm)
        return lines.join(kCrLf);
    QStringList indented{Quoted(archivePath)};
    // Each non-empty line gets one leading blank and empty lines stay empty, so a paragraph break
    // has no stray space. For example, path /x/a.lzh and lines {"A", "", "B"} give "/x/a.lzh"
    // quoted, then " A", an empty line, and " B".
    for (const QString &line : lines)
        indented << (line.isEmpty() ? line : QLatin1Char(' ') + line);
    return indented.join(kCrLf);
}

}  // namespace

QString ArchiveDestinationPrompt()
{
    return QStringLiteral("書庫の作成先を指定して下さい。");
}

QString ArchiveDestinationFailed()
{
    return QStringLiteral("書庫作成先の取得に失敗しました。");
}

QString ModuleMissingForCreation(const QString &file, const QString &format, bool each, bool archiveWording)
{
    // The second line says a file cannot be compressed only for individual compression when the
    // caller has not asked for the archive wording; in every other case it says the archive cannot
    // be made. Both variants start with one blank, which indents that line under the first.
    const QString second = each && !archiveWording ? QLatin1Char(' ') + format + QStringLiteral("圧縮できません。")
                                                   : QLatin1Char(' ') + format + QStringLiteral("書庫を作成できません。");
    return Quoted(file) + QStringLiteral(" が未導入です。") + kCrLf + second;
}

QString NoSelfExtractingTar(const QString &format)
{
    return format + QStringLiteral("形式の自己解凍書庫は、") + kCrLf + QStringLiteral("作成できません。");
}

QString ReadOnlyArchiveInTheWay(const QString &archiveName, const QString &archivePath, bool windowForm)
{
    // In the window form the archive name is left out of the text, because Lines already puts the
    // full path on the first line.
    if (windowForm)
        return Lines({QStringLiteral("書庫の作成先に、作成する書庫と同じ名前の"), QStringLiteral("読み取り専用ﾌｧｲﾙが存在します。"),
                      QStringLiteral("書庫を作成できません。")},
                     archivePath, true);
    return QStringLiteral("書庫の作成先に、作成する書庫と同じ名前の") + kCrLf + QStringLiteral("読み取り専用ﾌｧｲﾙ ")
        + Quoted(archiveName) + QStringLiteral(" が存在します。") + kCrLf + QStringLiteral("書庫を作成できません。");
}

QString SameNameFileExists(const QString &archiveName, const QString &archivePath, bool windowForm)
{
    return Lines({QStringLiteral("作成する書庫 ") + Quoted(archiveName) + QStringLiteral(" と同じ名前のﾌｧｲﾙが"),
                  QStringLiteral("書庫の作成先に既に存在します。"), QString(), QStringLiteral("上書きしますか？")},
                 archivePath, windowForm);
}

QString SameNameArchiveCannotAdd(const QString &archiveName, const QString &archivePath, bool windowForm,
                                 bool sayCannotAdd)
{
    QStringList lines{QStringLiteral("作成する書庫 ") + Quoted(archiveName) + QStringLiteral(" と同じ名前の書庫が"),
                      QStringLiteral("書庫の作成先に既に存在します。")};
    // The line saying this format cannot be added to is optional, so a caller can drop it while
    // keeping the same question below.
    if (sayCannotAdd)
        lines << QStringLiteral("作成書庫の形式は、追加圧縮ができません。");
    lines << QString() << QStringLiteral("上書きしますか？");
    return Lines(lines, archivePath, windowForm);
}

QString SameNameArchiveAdd(const QString &archiveName, const QString &archivePath, bool windowForm)
{
    return Lines({QStringLiteral("作成する書庫 ") + Quoted(archiveName) + QStringLiteral(" と同じ名前の書庫が"),
                  QStringLiteral("書庫の作成先に既に存在します。"), QString(),
                  QStringLiteral("指定したﾌｧｲﾙを既存の書庫に追加しますか？")},
                 archivePath, windowForm);
}

QString CompressionFailed(bool add, bool detailed)
{
    // The add variant is chosen before the detailed flag is looked at. With detailed set, an empty
    // line and a multi-line explanation follow the headline; otherwise only the headline is
    // returned.
    if (add) {
        const QString head = QStringLiteral("追加圧縮できませんでした。");
        if (!detailed)
            return head;
        return head + kCrLf + kCrLf + QStringLiteral("書庫内に同じ名前のﾌｧｲﾙが存在する場合、") + kCrLf
            + QStringLiteral("または隠し属性、ｼｽﾃﾑ属性のﾌｧｲﾙを指定") + kCrLf
            + QStringLiteral("した場合は、書庫の形式および設定内容に") + kCrLf
            + QStringLiteral("よっては追加圧縮することができません。");
    }
    const QString head = QStringLiteral("書庫を作成できませんでした。");
    if (!detailed)
        return head;
    return head + kCrLf + kCrLf + QStringLiteral("隠し属性、またはｼｽﾃﾑ属性のﾌｧｲﾙを指定") + kCrLf
        + QStringLiteral("した場合は、書庫の形式および設定内容に") + kCrLf
        + QStringLiteral("よっては書庫を作成することができません。");
}

QString NothingToCompress(bool add, bool each)
{
    // Addition takes precedence over individual compression; with neither, the plain creation
    // wording is used.
    if (add)
        return QStringLiteral("追加圧縮することができません。") + kCrLf + QStringLiteral("指定したﾌｫﾙﾀﾞには、ﾌｧｲﾙがありません。");
    if (each)
        return QStringLiteral("圧縮することができません。") + kCrLf + QStringLiteral("指定したﾌｫﾙﾀﾞには、圧縮対象の") + kCrLf
            + QStringLiteral("ﾌｧｲﾙがありません。");
    return QStringLiteral("書庫を作成することができません。") + kCrLf + QStringLiteral("指定したﾌｫﾙﾀﾞには、ﾌｧｲﾙがありません。");
}

QString DriveRootRefused()
{
    return QStringLiteral("ﾄﾞﾗｲﾌﾞは、圧縮対象として指定できません。");
}

QString IntermediateArchiveExists()
{
    return QStringLiteral("書庫を作成することができません。") + kCrLf + QStringLiteral("別の名前で作成するか、作成先を") + kCrLf
        + QStringLiteral("変更して下さい。");
}

QString FixedArchiveFolderDescription()
{
    return QStringLiteral("作成先に指定されているﾃﾞｨﾚｸﾄﾘ");
}

QString FolderToCompressPrompt(const QString &secondLine)
{
    return QStringLiteral("ﾌｫﾙﾀﾞを指定して下さい。") + kCrLf + secondLine;
}

QString NewArchiveFolderLine(bool store, bool selfExtracting)
{
    // Self-extracting wins over store, so a stored self-extracting request still gets the
    // self-extracting line.
    if (selfExtracting)
        return QStringLiteral("指定ﾌｫﾙﾀﾞ内のﾌｧｲﾙを圧縮して、自己解凍書庫を作成します。");
    if (store)
        return QStringLiteral("指定ﾌｫﾙﾀﾞ内のﾌｧｲﾙで、新規に書庫を作成します。");
    return QStringLiteral("指定ﾌｫﾙﾀﾞ内のﾌｧｲﾙを圧縮して、新規に書庫を作成します。");
}

QString EachFolderLine()
{
    return QStringLiteral("指定ﾌｫﾙﾀﾞ内のﾌｧｲﾙを、個別に圧縮します。");
}

QString AddFolderLine(const QString &archiveName, bool anew)
{
    // The anew flag only switches the closing phrase, from adding into the named archive to
    // creating it.
    return QStringLiteral("指定ﾌｫﾙﾀﾞ内のﾌｧｲﾙを圧縮して ") + Quoted(archiveName)
        + (anew ? QStringLiteral(" を作成します。") : QStringLiteral(" に追加します。"));
}

QString CannotAddTo(const QString &kind)
{
    // An empty kind gives the bare sentence, with no format name in front of it.
    return kind.isEmpty() ? QStringLiteral("追加圧縮できません。") : kind + QStringLiteral("書庫は、追加圧縮できません。");
}

QString ModuleMissingForAdd(const QString &file)
{
    return Quoted(file) + QStringLiteral(" が未導入です。") + kCrLf + QStringLiteral(" 追加圧縮できません。");
}

QString ReadOnlyArchiveCannotAdd(const QString &archiveName)
{
    return Quoted(archiveName) + QStringLiteral(" は読み取り専用ﾌｧｲﾙです。") + kCrLf + QStringLiteral(" 追加圧縮できません。");
}

QString MakeVanishedArchiveAnew(const QString &archivePath, const QString &archiveName)
{
    return FileMissing(archivePath) + kCrLf + Quoted(archiveName) + QStringLiteral(" を新規に作成しますか？");
}

QString NothingPickedToAdd(bool anew)
{
    return anew ? QStringLiteral("書庫の作成に失敗しました。") : QStringLiteral("追加圧縮に失敗しました。");
}

QString ConfirmDroppedAddition(const QString &archiveName)
{
    return QStringLiteral("指定したﾌｧｲﾙを ") + Quoted(archiveName) + QStringLiteral(" に追加します。") + kCrLf
        + QStringLiteral("よろしいですか？");
}

QString ConfirmDroppedNewArchive(const QString &archiveName, const QString &destination, bool selfExtracting)
{
    return (selfExtracting ? QStringLiteral("新規に自己解凍書庫を作成します。") : QStringLiteral("新規に書庫を作成します。"))
        + kCrLf + QStringLiteral("書庫名： ") + archiveName + kCrLf + QStringLiteral("作成先： ") + destination + kCrLf
        + kCrLf + QStringLiteral("よろしいですか？");
}

QString EachDestinationPrompt()
{
    return QStringLiteral("圧縮ﾌｧｲﾙの作成先を指定して下さい。");
}

QString EachDestinationFailed()
{
    return QStringLiteral("圧縮ﾌｧｲﾙ作成先の取得に失敗しました。");
}

QString EachArchiveExists(const QString &archiveName)
{
    // Quotes the name by hand rather than through Quoted; the result is the same double-quoted
    // name.
    return QStringLiteral("作成先には、作成する圧縮ﾌｧｲﾙ ") + QLatin1Char('"') + archiveName + QStringLiteral("\" と") + kCrLf
        + QStringLiteral("同じ名前のﾌｧｲﾙが既に存在します。") + kCrLf + kCrLf + QStringLiteral("上書きしますか？");
}

QString EachReadOnlyInTheWay(const QString &archiveName)
{
    return QStringLiteral("作成先に、作成する圧縮ﾌｧｲﾙと同じ名前の") + kCrLf + QStringLiteral("読み取り専用ﾌｧｲﾙが存在します。")
        + kCrLf + QLatin1Char('"') + archiveName + QStringLiteral("\" を作成できません。");
}

QString EachNothingMade()
{
    return QStringLiteral("圧縮できませんでした。");
}

QString NoUnlhaForSfx()
{
    return QStringLiteral("\"Unlha32.dll\" が未導入です。") + kCrLf + QStringLiteral(" 自己解凍書庫に変換できません。");
}

QString SkipSfxSettings(int lzhCount)
{
    // The count is written as a plain decimal number in front of the text, for example 3 for three
    // dropped LZH archives.
    return QString::number(lzhCount) + QStringLiteral("個の LZH書庫がﾄﾞﾛｯﾌﾟされました。") + kCrLf
        + QStringLiteral("ﾀﾞｲｱﾛｸﾞ設定を省略して自己解凍書庫を作成しますか？");
}

QString SfxDestinationPrompt()
{
    return QStringLiteral("自己解凍書庫の作成先を指定して下さい。");
}

QString SfxSettingsFor(const QString &exeName)
{
    return QStringLiteral("自己解凍書庫 ") + Quoted(exeName) + QStringLiteral(" を作成するための") + kCrLf
        + QStringLiteral("設定を行います。");
}

QString ReadOnlyExe(const QString &exeName)
{
    return QStringLiteral("既存のﾌｧｲﾙ ") + Quoted(exeName) + QStringLiteral(" は読み取り専用ﾌｧｲﾙです。") + kCrLf
        + QStringLiteral("上書きできません。");
}

QString NotAnLzhForSfx(const QString &archiveName)
{
    return QStringLiteral("自己解凍書庫を作成できません。") + kCrLf + Quoted(archiveName)
        + QStringLiteral(" は書庫が破損しているか") + kCrLf + QStringLiteral("LZH書庫ではありません。");
}

QString ExeNotMade(const QString &exeName)
{
    return Quoted(exeName) + QStringLiteral(" を作成できませんでした。");
}

QString SfxConversionFailed()
{
    return QStringLiteral("自己解凍書庫の作成に失敗しました。");
}

}  // namespace zb::texts
