#pragma once
// Every message text and title of the program, each built in one place.
// Lines are joined with CR LF; the prompt layer draws them as line breaks.

#include "platform/Drives.h"

#include <QString>

namespace zb::texts {

inline const QString kCrLf = QStringLiteral("\r\n");

inline const QString kTitle = QStringLiteral("Zelkobar");
inline const QString kTitleExtract = QStringLiteral("Zelkobar - 書庫解凍");
inline const QString kTitleFileReadError = QStringLiteral("Zelkobar - ﾌｧｲﾙ読込みエラー");
inline const QString kTitleDriveState = QStringLiteral("Zelkobar - ﾄﾞﾗｲﾌﾞの状態");
inline const QString kTitleExtractDestination = QStringLiteral("Zelkobar - 解凍先");

// Folder helpers
QString FileMissing(const QString &path);
QString CannotOpen(const QString &fileName, int extractLibraryCount, bool notAnArchive);
QString DriveNotFound(const QString &drive);
QString DriveNotAccessible(const QString &drive, DriveType type, bool floppy);
QString ProcessingError();  // 処理途中でエラーが発生しました。

// Start-up
QString NoLibraryToExtract();                       // DLLが導入されていないため、解凍できません。
QString NoArchiveFound(int extractLibraryCount);    // 書庫ﾌｧｲﾙを検出できませんでした。 ...
QString OperationNotAvailableYet();

}  // namespace zb::texts
