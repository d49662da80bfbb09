/*
 * Stands in for each start-up operation: every driver ignores its arguments and shows an
 * information box through the stored prompts saying the operation is not available yet. Extraction
 * uses the extract title and the others the general title.
 */
#include "PendingDrivers.h"

#include "core/MessageTexts.h"
#include "core/Messages.h"

namespace zb {

void PendingDrivers::notAvailable(const QString &title)
{
    ShowInfoMessage(prompts_, texts::OperationNotAvailableYet(), title);
}

void PendingDrivers::ExtractDroppedArchives(const QStringList &, const QStringList &, int)
{
    notAvailable(texts::kTitleExtract);
}

void PendingDrivers::CompressDroppedItems(const QStringList &, int, int, bool, int)
{
    notAvailable(texts::kTitle);
}

void PendingDrivers::CompressEachItem(const QStringList &, int, int)
{
    notAvailable(texts::kTitle);
}

void PendingDrivers::MakeSfxFromDroppedArchives(const QStringList &, int)
{
    notAvailable(texts::kTitle);
}

void PendingDrivers::MakeSfxFromDroppedItems(const QStringList &, int, int)
{
    notAvailable(texts::kTitle);
}

int PendingDrivers::OpenMainWindow(const QString &, const QString &)
{
    notAvailable(texts::kTitle);
    // With no window to run, 0 is returned as the exit status.
    return 0;
}

}  // namespace zb
