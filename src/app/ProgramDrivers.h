/*
 * Declares the start-up drivers of the real program. They hold references to the shared Env and
 * the GUI host and own neither, so both must outlive them. The drop operations need only the Env;
 * OpenMainWindow uses the GUI host to get the application before it builds the window.
 */
#pragma once
// The operations a start leads to: the drop drivers, or the main window.

#include "core/Startup.h"

namespace zb {

struct Env;
class GuiHost;

class ProgramDrivers : public StartupDrivers {
public:
    ProgramDrivers(Env &env, GuiHost &gui) : env_(env), gui_(gui) {}

    void ExtractDroppedArchives(const QStringList &paths, const QStringList &typeKeys, DropAction mode) override;
    void CompressDroppedItems(const QStringList &paths, int dropTotal, int folderCount,
                              bool selfExtracting, CreationFormatIndex creationFormat) override;
    void CompressEachItem(const QStringList &paths, int dropTotal, int folderCount) override;
    void MakeSfxFromDroppedArchives(const QStringList &paths, int lzhCount) override;
    void MakeSfxFromDroppedItems(const QStringList &paths, int folderCount, int dropTotal) override;
    int OpenMainWindow(const QString &startFolder, const QString &startFileName) override;

private:
    Env &env_;
    GuiHost &gui_;
};

}  // namespace zb
