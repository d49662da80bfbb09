#pragma once
// Self-extracting archives from a drop: dropped LZH archives converted one
// by one, or the drop compressed into an intermediate archive that is then
// converted and removed.

#include "core/ArchiveKinds.h"
#include "platform/Window.h"

#include <QString>
#include <QStringList>

namespace zb {

struct Env;

// Converts each dropped LZH archive into a self-extracting one.
void MakeSfxFromDroppedArchives(Env &env, const QStringList &paths, int lzhCount);

// Compresses the drop into an intermediate archive, converts it and removes it.
void MakeSfxFromDroppedItems(Env &env, const QStringList &paths, int folderCount, int itemCount);

// Where a batch of conversions puts its EXE files.
struct SfxDestination {
    int mode = 0;        // as the archive destination modes
    QString folder;      // ending with "/"
};

// Converts one archive; false when the batch is to stop. remaining counts
// the archives still to convert, this one included.
bool ConvertToSfx(Env &env, const QString &archivePath, bool showSettings, bool intermediate, WindowHandle owner,
                  const SfxDestination &destination, CreationFormatIndex format, int archiveCount, int remaining);

// The module call that makes the EXE: the module's result, 87878788 when it
// failed or was cancelled and the user was told, 878 for a format without
// a self-extracting conversion. reportFailure: a failure other than those
// is told here ("自己解凍書庫の作成に失敗しました。"); otherwise the caller tells it.
int32_t RunSfxConversion(Env &env, const QString &archivePath, const QString &destination, WindowHandle owner,
                         const QString &baseName, const QString &exeName, CreationFormatIndex format,
                         const QString &title, bool showSettings, bool intermediate, bool reportFailure = true);

}  // namespace zb
