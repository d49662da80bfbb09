#pragma once
// Start-up: the modifier keys, the module roster, the command line, and the
// one operation a drop leads to.

#include "core/ArchiveKinds.h"
#include "platform/KeyboardState.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zb {

struct Env;
class Archivers;

// What a drop does (setting DropAct): decide, extract only, compress only;
// any other stored value does nothing.
enum class DropAction { Automatic = 0, ExtractOnly = 1, CompressOnly = 2, Other = -1 };
DropAction DropActionOf(int setting);

// The one modifier that counts: Shift, else Ctrl, else Alt.
enum class HeldKey { None, Shift, Ctrl, Alt };
HeldKey SampleModifiers(const HeldModifiers &held);

// Splits a command line into paths: quoted paths, otherwise blank-separated
// words. An unclosed quote ends the split with an empty last path; two blanks
// in a row give an empty path.
QStringList SplitCommandLine(const QString &line);

// The paths of a whole command line: split as above when it holds a double
// quote; otherwise the line itself when it names an existing file; otherwise
// the line split at every blank.
QStringList PathsFromCommandLine(const QString &line,
                                 const std::function<bool(const QString &)> &isExistingFile);

// What the program was started with: the paths as separate arguments, or one
// whole command line to be split.
struct CommandLine {
    QStringList arguments;
    std::optional<QString> wholeLine;
};

struct DropCounts {
    int FolderCount = 0;
    int LzhCount = 0;
    int ArchiveCount = 0;
    int OtherCount = 0;
    int DropTotal = 0;
};

enum class StartAction {
    OpenWindow,             // no paths, or Shift held
    NoLibraryToExtract,     // extract only, and no extraction module at all
    DriveNotReady,          // the first path's drive was not ready and the user gave up
    Nothing,                // an unknown drop action: nothing to do
    CompressEach,           // Alt: every item into its own archive
    SfxFromArchives,        // Ctrl with LZH archives only
    SfxFromItems,           // Ctrl otherwise
    ExtractCollected,       // extract only: the recognised archives
    NoArchiveFound,         // extract only, and nothing recognised
    CompressDropped,        // all items into one archive
    ExtractDropped,         // automatic mode with archives only
};

struct StartupDecision {
    StartAction action = StartAction::OpenWindow;
    HeldKey key = HeldKey::None;
    DropAction dropAct = DropAction::Automatic;
    CreationFormatIndex arcType = CreationFormatIndex::Lzh;  // read only when compressing
    QStringList paths;            // every dropped path, in order
    DropCounts counts;
    QStringList archivePaths;     // extract only: recognised archives ...
    QStringList typeKeys;         // ... and their quick type keys
    QString startFolder;          // Shift: the folder to show, ending with "/"
    QString startFileName;        // Shift on a file: the archive to select
};

// Decides what a start with these paths does: reads the drop action, checks
// the first path's drive, classifies the paths and picks the operation.
StartupDecision DecideStartup(Env &env, HeldKey key, const QStringList &paths);

// Appends the files of each folder (no recursion) that a module recognises,
// with their quick type keys, in listing order. "*.*" matches every file.
void CollectArchivesInFolders(Archivers &archivers, const QString &pattern,
                              const QStringList &folders, QStringList &archivePaths,
                              QStringList &typeKeys);

// The operations a start can lead to.
class StartupDrivers {
public:
    virtual ~StartupDrivers() = default;
    // Automatic: every dropped path, no keys; ExtractOnly: the recognised
    // archives with their quick type keys.
    virtual void ExtractDroppedArchives(const QStringList &paths, const QStringList &typeKeys,
                                        DropAction mode) = 0;
    virtual void CompressDroppedItems(const QStringList &paths, int dropTotal, int folderCount,
                                      bool selfExtracting, CreationFormatIndex creationFormat) = 0;
    virtual void CompressEachItem(const QStringList &paths, int dropTotal, int folderCount) = 0;
    virtual void MakeSfxFromDroppedArchives(const QStringList &paths, int lzhCount) = 0;
    virtual void MakeSfxFromDroppedItems(const QStringList &paths, int folderCount, int dropTotal) = 0;
    // Runs the main window until it closes; returns the exit status.
    virtual int OpenMainWindow(const QString &startFolder, const QString &startFileName) = 0;
};

// The paths of the command line, each made absolute against the working
// folder (an empty path stays empty).
QStringList ReadPaths(const CommandLine &commandLine);

// The program's only entry: samples the keys, detects the modules, reads the
// command line and runs the operation it leads to. Returns the exit status.
int Main(Env &env, const CommandLine &commandLine, StartupDrivers &drivers);

}  // namespace zb
