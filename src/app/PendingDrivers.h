#pragma once
// The operations a start leads to, as far as this build has them. An
// operation that is not built yet says so in a plain message box.

#include "core/Startup.h"

namespace zb {

class Prompts;

class PendingDrivers : public StartupDrivers {
public:
    explicit PendingDrivers(Prompts &prompts) : prompts_(prompts) {}

    void ExtractDroppedArchives(const QStringList &paths, const QStringList &typeKeys, int mode) override;
    void CompressDroppedItems(const QStringList &paths, int dropTotal, int folderCount,
                              bool selfExtracting, int creationFormat) override;
    void CompressEachItem(const QStringList &paths, int dropTotal, int folderCount) override;
    void MakeSfxFromDroppedArchives(const QStringList &paths, int lzhCount) override;
    void MakeSfxFromDroppedItems(const QStringList &paths, int folderCount, int dropTotal) override;
    int OpenMainWindow(const QString &startFolder, const QString &startFileName) override;

private:
    void notAvailable(const QString &title);
    Prompts &prompts_;
};

}  // namespace zb
