#pragma once
// The operations a start leads to. The window is not built yet: a start that
// opens it says so in a plain message box.

#include "core/Startup.h"

namespace zb {

struct Env;

class ProgramDrivers : public StartupDrivers {
public:
    explicit ProgramDrivers(Env &env) : env_(env) {}

    void ExtractDroppedArchives(const QStringList &paths, const QStringList &typeKeys, DropAction mode) override;
    void CompressDroppedItems(const QStringList &paths, int dropTotal, int folderCount,
                              bool selfExtracting, CreationFormatIndex creationFormat) override;
    void CompressEachItem(const QStringList &paths, int dropTotal, int folderCount) override;
    void MakeSfxFromDroppedArchives(const QStringList &paths, int lzhCount) override;
    void MakeSfxFromDroppedItems(const QStringList &paths, int folderCount, int dropTotal) override;
    int OpenMainWindow(const QString &startFolder, const QString &startFileName) override;

private:
    void notAvailable(const QString &title);
    Env &env_;
};

}  // namespace zb
