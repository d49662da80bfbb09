#pragma once
// The program's real seams for the window benchmarks, as main() makes them:
// the modules found beside the benchmark (bin/ of the build), settings in a
// file of the benchmark's own, the desktop's file types.

#include "core/Archivers.h"
#include "core/Env.h"
#include "core/LibraryDetection.h"
#include "core/ModuleHost.h"
#include "core/ProgramState.h"
#include "compress/widgets/ArcNameDialog.h"
#include "platform/linux/LinuxDrives.h"
#include "platform/linux/MountedNetworkPlaces.h"
#include "platform/linux/ProcFileUse.h"
#include "platform/linux/StartKeyboard.h"
#include "platform/qt/GuiHost.h"
#include "platform/qt/IniSettingsBackend.h"
#include "platform/qt/MimeFileTypes.h"
#include "platform/qt/QtEventPump.h"
#include "platform/qt/QtPrompts.h"
#include "platform/qt/QtTempFiles.h"
#include "platform/qt/XdgClassesRoot.h"
#include "platform/qt/XdgSpecialFolders.h"
#include "window/MainWindow.h"

#include <sys/resource.h>

namespace zb::bench {

struct WindowBenchEnv {
    WindowBenchEnv(int &argc, char **argv, const QString &iniPath)
        : gui(argc, argv), prompts(gui), settings(iniPath), keyboard({}, false), nameDialog(prompts, gui)
    {
        DetectArchiverLibraries(archivers, folders);
        MimeFileTypes::ChooseIconTheme();
    }
    // A window over these seams, shown and past its start-up tick.
    std::unique_ptr<frmMain> window()
    {
        auto w = std::make_unique<frmMain>(env, WindowSeams{fileTypes, network, {}, {}, nullptr}, StartRequest{});
        w->show();
        w->runTimer();
        return w;
    }

    GuiHost gui;
    QtPrompts prompts;
    XdgSpecialFolders folders;
    LinuxDrives drives;
    QtTempFiles temp;
    IniSettingsBackend settings;
    XdgClassesRoot classes;
    Archivers archivers;
    const StartKeyboard keyboard;
    QtEventPump events;
    SteadyClock clock;
    QtNameDialog nameDialog;
    ProcFileUse fileUse;
    ProgramState state;
    Env env{prompts, prompts, folders, drives, temp, settings, classes, archivers,
            keyboard, events, clock, nameDialog, fileUse, state};
    MimeFileTypes fileTypes;
    MountedNetworkPlaces network;
};

inline long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace zb::bench
