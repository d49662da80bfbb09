#pragma once
// Compression of dropped files and folders into one new archive (or into an
// archive of the same name that exists already), without a window.

#include "core/ArchiveKinds.h"

#include <QString>
#include <QStringList>

namespace zb {

struct Env;
class Drives;

// The default archive name of a drop: one item gives its name without the
// extension (a lone folder keeps its whole name); several give the name of
// their folder, or "<mount>_Drive" when that folder is the root of a mount
// ("Root_Drive" for "/").
QString DefaultArchiveName(const Drives &drives, const QStringList &paths, int itemCount, bool singleFolder);

// Compresses the dropped paths. itemCount is only compared with 1;
// folderCount counts the folders among them. With *selfExtracting set, the
// result is the path of the intermediate archive to convert (empty for 7Z,
// which is made self-extracting directly, and when the user chose to add to
// an existing self-extracting archive, which clears *selfExtracting). The
// result is empty after any failure or refusal, which has been reported.
QString CompressDroppedItems(Env &env, const QStringList &paths, int itemCount, int folderCount,
                             bool *selfExtracting, CreationFormatIndex *format);

}  // namespace zb
