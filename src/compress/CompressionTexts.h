#pragma once
// The messages of making archives, each built in one place.

#include <QString>

namespace zb::texts {

QString ArchiveDestinationPrompt();        // 書庫の作成先を指定して下さい。
QString ArchiveDestinationFailed();        // 書庫作成先の取得に失敗しました。
QString ModuleMissingForCreation(const QString &file, const QString &format, bool each, bool archiveWording);
QString NoSelfExtractingTar(const QString &format);
QString ReadOnlyArchiveInTheWay(const QString &archiveName, const QString &archivePath, bool windowForm);
QString SameNameFileExists(const QString &archiveName, const QString &archivePath, bool windowForm);
QString SameNameArchiveCannotAdd(const QString &archiveName, const QString &archivePath, bool windowForm,
                                 bool sayCannotAdd = true);
QString SameNameArchiveAdd(const QString &archiveName, const QString &archivePath, bool windowForm);
QString CompressionFailed(bool add, bool detailed);
QString NothingToCompress(bool add, bool each);
QString DriveRootRefused();                // ﾄﾞﾗｲﾌﾞは、圧縮対象として指定できません。
QString IntermediateArchiveExists();       // 書庫を作成することができません。 別の名前で…
QString FixedArchiveFolderDescription();   // 作成先に指定されているﾃﾞｨﾚｸﾄﾘ

inline const QString kTitleArchiveDestination = QStringLiteral("Zelkobar - 書庫作成先");
inline const QString kTitleFixedArchiveFolder = QStringLiteral("Zelkobar - 任意設定書庫作成先");

// From the main window
QString FolderToCompressPrompt(const QString &secondLine);  // ﾌｫﾙﾀﾞを指定して下さい。 + the line
QString NewArchiveFolderLine(bool store, bool selfExtracting);
QString EachFolderLine();                  // 指定ﾌｫﾙﾀﾞ内のﾌｧｲﾙを、個別に圧縮します。
QString AddFolderLine(const QString &archiveName, bool anew);
QString CannotAddTo(const QString &kind);  // CAB書庫は、追加圧縮できません。 (kind empty: 追加圧縮できません。)
QString ModuleMissingForAdd(const QString &file);
QString ReadOnlyArchiveCannotAdd(const QString &archiveName);
QString MakeVanishedArchiveAnew(const QString &archivePath, const QString &archiveName);
QString NothingPickedToAdd(bool anew);     // 追加圧縮に失敗しました。 / 書庫の作成に失敗しました。

// Drops on the main window's lists
QString ConfirmDroppedAddition(const QString &archiveName);  // 指定したﾌｧｲﾙを "x" に追加します。 よろしいですか？
QString ConfirmDroppedNewArchive(const QString &archiveName, const QString &destination, bool selfExtracting);

// Individual compression
QString EachDestinationPrompt();           // 圧縮ﾌｧｲﾙの作成先を指定して下さい。
QString EachDestinationFailed();           // 圧縮ﾌｧｲﾙ作成先の取得に失敗しました。
QString EachArchiveExists(const QString &archiveName);
QString EachReadOnlyInTheWay(const QString &archiveName);
QString EachNothingMade();                 // 圧縮できませんでした。

inline const QString kTitleEachDestination = QStringLiteral("Zelkobar - 圧縮ﾌｧｲﾙ作成先");

// Self-extracting archives
QString NoUnlhaForSfx();                                   // "Unlha32.dll" が未導入です。 …変換できません。
QString SkipSfxSettings(int lzhCount);                     // n個の LZH書庫がﾄﾞﾛｯﾌﾟされました。 …
QString SfxDestinationPrompt();                            // 自己解凍書庫の作成先を指定して下さい。
QString SfxSettingsFor(const QString &exeName);            // 自己解凍書庫 "x.exe" を作成するための …
QString ReadOnlyExe(const QString &exeName);               // 既存のﾌｧｲﾙ "x.exe" は読み取り専用ﾌｧｲﾙです。 …
QString NotAnLzhForSfx(const QString &archiveName);        // 自己解凍書庫を作成できません。 …
QString ExeNotMade(const QString &exeName);                // "x.exe" を作成できませんでした。
QString SfxConversionFailed();                             // 自己解凍書庫の作成に失敗しました。

}  // namespace zb::texts
