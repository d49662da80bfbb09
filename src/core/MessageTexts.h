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
inline const QString kTitleExtractSelected = QStringLiteral("Zelkobar - 指定ﾌｧｲﾙ解凍");
inline const QString kTitleExtractStatus = QStringLiteral("Zelkobar - 解凍状況");
inline const QString kTitleFixedDestination = QStringLiteral("Zelkobar - 任意設定解凍先");
inline const QString kTitleMakeExtractFolder = QStringLiteral("Zelkobar - 解凍ﾌｫﾙﾀﾞ作成");
inline const QString kTitleTopFolder = QStringLiteral("Zelkobar - 格納ﾃﾞｨﾚｸﾄﾘ構築");
inline const QString kTitleSharingViolation = QStringLiteral("Zelkobar - 共有違反");

// Folder helpers
QString FileMissing(const QString &path);
QString CannotOpen(const QString &fileName, int extractLibraryCount, bool notAnArchive);
QString DriveNotFound(const QString &drive);
QString DriveNotAccessible(const QString &drive, DriveType type, bool floppy);
QString ProcessingError();  // 処理途中でエラーが発生しました。

// Module calls
QString ReplaceExistingFile(const QString &path);       // "<path>" は既に存在します。 ...
QString PasswordRequest(const QString &archiveName, const QString &entry);
QString PasswordNotEntered();                           // ﾊﾟｽﾜｰﾄﾞが入力されませんでした。 ...
QString SolidArchiveCannotAdd(const QString &archiveName);  // "<name>" はｿﾘｯﾄﾞﾓｰﾄﾞで圧縮されています。 ...

// Extraction of dropped archives
QString ExtractDestinationPrompt();                     // 解凍先を指定して下さい。
QString ExtractDestinationFailed();                     // 解凍先の取得に失敗しました。
QString FixedDestinationDescription();                  // 解凍先に指定されているﾃﾞｨﾚｸﾄﾘ
QString DamagedOrNotArchive(const QString &name, const QString &notArchiveLine);
QString LibraryNotInstalled(const QString &libraryName, const QString &cannotExtractLine);
QString ExtractionSummary(int extracted, int total, int failed, bool archivesOnly);
QString ExtractionCancelled();                          // 解凍処理をｷｬﾝｾﾙしました。
// What a module passed over
QString MoreWarnings(int count);                        // ほか <n> 件
// Copying and viewing entries
inline const QString kTitleCopyDestination = QStringLiteral("Zelkobar - ｺﾋﾟｰ先");
inline const QString kTitleView = QStringLiteral("Zelkobar - 閲覧");
inline const QString kTitleViewEntry = QStringLiteral("Zelkobar - 格納ﾌｧｲﾙ閲覧");
inline const QString kTitleInnerArchive = QStringLiteral("Zelkobar - 格納書庫解凍");
QString CopyDestinationMissing();                       // コピー先を取得できませんでした。
QString CopyFailed();                                   // コピーできませんでした。
QString ChooseCopyDestination(int count);               // ｺﾋﾟｰ先を指定して下さい。 ... <n>個のﾌｧｲﾙをｺﾋﾟｰします。
QString CopyUnknownMethod();                            // 未知の形式で圧縮されています。 処理することができません。
QString CopyInterrupted();                              // 処理が中断されました。
QString CopyNotDone();                                  // 処理できませんでした。
QString OpenQuickViewer();                              // ｸｲｯｸﾋﾞｭｰｱ で開きますか？
QString InnerArchiveQuestion(const QString &name);      // "<name>" は書庫ﾌｧｲﾙです。 解凍しますか？
QString WindowsProgramNotRun(const QString &name);      // "<name>" は Windows のﾌﾟﾛｸﾞﾗﾑです。 ...
// Extraction from the window
inline const QString kTitleDllCheck = QStringLiteral("Zelkobar - DLL導入確認");
QString SelectedExtractionFailed();                     // 指定ﾌｧｲﾙの解凍に失敗しました。
QString ChooseDestinationForArchive(const QString &name);    // 解凍先を指定して下さい。 ... "<name>" を解凍します。
QString ChooseDestinationForEntries(int count);              // 解凍先を指定して下さい。 ... <n>個のﾌｧｲﾙを解凍します。
QString ChooseDestinationForInnerArchive(const QString &name);  // ... "<name>" の格納ﾌｧｲﾙを直接解凍します。
QString DetectingArchives();                            // 書庫ﾌｧｲﾙ検出中．．．
QString ExtractingProgress(int index, int count, const QString &path);  // i/n 解凍中．．． path
QString ArchiveExtracted(const QString &name);          // "<name>" を解凍しました。
QString ArchivesExtracted(int count);                   // <n>個の書庫ﾌｧｲﾙを解凍しました。
QString ArchivesPartlyExtracted(int extracted, int total, int failed);  // three lines
QString ExtractionFailed();                             // 解凍できませんでした。
QString UnknownMethod();                                // 未知の形式で圧縮されています。 ...
QString ExtractionInterrupted();                        // 解凍処理が中断されました。
QString ReplaceInUse(const QString &fileName, bool copyWording);

// Extraction folders
QString ExtractFolderBlockedByFile(const QString &folderName, const QString &archiveName);
QString WrongPassword(const QString &archiveName);
QString TopFolderBlockedByFile(const QString &top);
QString FolderMissingCreate(const QString &description, const QString &folder);
QString FolderBlockedByFile(const QString &path);
QString CannotCreateFolder(const QString &path);   // "<path>" を作成できません。

// Start-up
QString NoLibraryToExtract();                       // DLLが導入されていないため、解凍できません。
QString NoArchiveFound(int extractLibraryCount);    // 書庫ﾌｧｲﾙを検出できませんでした。 ...

}  // namespace zb::texts
