#include "MessageTexts.h"

namespace zb::texts {

namespace {

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QString FileMissing(const QString &path)
{
    return Quoted(path) + QStringLiteral(" が見あたりません。") + kCrLf
        + QStringLiteral(" 移動、ﾘﾈｰﾑ、または削除されています。");
}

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

QString DriveNotFound(const QString &drive)
{
    return Quoted(QStringLiteral("Drive ") + drive) + QStringLiteral(" ﾄﾞﾗｲﾌﾞが見あたりません。") + kCrLf
        + QStringLiteral(" ﾄﾞﾗｲﾌﾞの接続状態を確認して下さい。");
}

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

QString NoLibraryToExtract()
{
    return QStringLiteral("DLLが導入されていないため、解凍できません。");
}

QString NoArchiveFound(int extractLibraryCount)
{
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

QString OperationNotAvailableYet()
{
    return QStringLiteral("この操作は、このﾊﾞｰｼﾞｮﾝではまだ使用できません。");
}

}  // namespace zb::texts
