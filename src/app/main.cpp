// zelkobar: nothing but start-up. Builds the real seams and hands over to Main.

#include "app/CommandLineOptions.h"
#include "app/ProgramDrivers.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/ModuleHost.h"
#include "core/ProgramState.h"
#include "core/Startup.h"
#include "platform/linux/LinuxDrives.h"
#include "platform/linux/ProcFileUse.h"
#include "platform/linux/StartKeyboard.h"
#include "platform/qt/GuiHost.h"
#include "platform/qt/IniSettingsBackend.h"
#include "platform/qt/QtEventPump.h"
#include "platform/qt/QtModuleHostUi.h"
#include "platform/qt/QtPrompts.h"
#include "platform/qt/QtTempFiles.h"
#include "platform/qt/XdgClassesRoot.h"
#include "platform/qt/XdgSpecialFolders.h"
#include "compress/widgets/ArcNameDialog.h"

#include <QStringList>
#include <cstdio>

// Options are parsed first. Help exits with 0, and a usage error exits with 2 after printing the
// error and the usage text to stderr. Both happen before any seam or GUI host is built. Otherwise
// the status is whatever Main returns.
int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const zb::ProgramOptions options = zb::ParseProgramOptions(arguments);
    if (options.help) {
        std::fputs(zb::ProgramUsage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "zelkobar: %s\n", options.error.toLocal8Bit().constData());
        std::fputs(zb::ProgramUsage().toLocal8Bit().constData(), stderr);
        return 2;
    }

    // The window system is reached only when a box or the window is shown.
    zb::GuiHost gui(argc, argv);
    zb::QtPrompts prompts(gui);
    zb::XdgSpecialFolders folders;
    zb::LinuxDrives drives;
    zb::QtTempFiles temp;
    zb::IniSettingsBackend settings;
    zb::XdgClassesRoot classes;
    zb::Archivers archivers;
    // options.keys carries the held Shift, Ctrl and Alt that --browse, --sfx and --each stand for.
    const zb::StartKeyboard keyboard(options.keys, /*queryDisplay=*/true);
    zb::QtEventPump events;
    zb::SteadyClock clock;
    zb::QtNameDialog nameDialog(prompts, gui);
    zb::ProcFileUse fileUse;
    zb::ProgramState state;
    // Env holds references to every local above, so they must outlive every use of env; prompts
    // fills both of its first two seams.
    zb::Env env{prompts, prompts, folders, drives, temp, settings, classes, archivers,
                keyboard, events, clock, nameDialog, fileUse, state};

    // The modules report progress and ask their questions through the host.
    zb::QtModuleHostUi hostUi(gui);
    zb::ModuleHost host(hostUi, prompts, clock, state);
    // The host is installed before Main runs. It is cleared afterwards because host is destroyed
    // before archivers, and clearing it keeps archivers from pointing at a destroyed host while
    // the program shuts down.
    archivers.setHost(&host);

    zb::ProgramDrivers drivers(env, gui);
    const int status = zb::Main(env, options.commandLine, drivers);
    archivers.setHost(nullptr);
    return status;
}
