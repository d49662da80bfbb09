#include "app/ProgramDrivers.h"

#include "core/Env.h"
#include "core/ProgramState.h"
#include "core/MessageTexts.h"
#include "core/Messages.h"
#include "compress/DropCompression.h"
#include "compress/EachCompression.h"
#include "compress/SfxFromDrops.h"
#include "extract/DropExtraction.h"

namespace zb {

void ProgramDrivers::notAvailable(const QString &title)
{
    ShowInfoMessage(env_.prompts, texts::OperationNotAvailableYet(), title);
}

void ProgramDrivers::ExtractDroppedArchives(const QStringList &paths, const QStringList &typeKeys,
                                            DropAction mode)
{
    zb::ExtractDroppedArchives(env_, paths, typeKeys, mode);
}

void ProgramDrivers::CompressDroppedItems(const QStringList &paths, int dropTotal, int folderCount,
                                          bool selfExtracting, CreationFormatIndex creationFormat)
{
    zb::CompressDroppedItems(env_, paths, dropTotal, folderCount, &selfExtracting, &creationFormat);
}

void ProgramDrivers::CompressEachItem(const QStringList &paths, int dropTotal, int folderCount)
{
    env_.state.DropMode = true;
    zb::CompressEachItem(env_, paths, dropTotal, folderCount, nullptr, nullptr);
}

void ProgramDrivers::MakeSfxFromDroppedArchives(const QStringList &paths, int lzhCount)
{
    zb::MakeSfxFromDroppedArchives(env_, paths, lzhCount);
}

void ProgramDrivers::MakeSfxFromDroppedItems(const QStringList &paths, int folderCount, int dropTotal)
{
    zb::MakeSfxFromDroppedItems(env_, paths, folderCount, dropTotal);
}

int ProgramDrivers::OpenMainWindow(const QString &, const QString &)
{
    notAvailable(texts::kTitle);
    return 0;
}

}  // namespace zb
