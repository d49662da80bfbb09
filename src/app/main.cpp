// zelkobar: nothing but start-up. Builds the real seams and hands over to Main.

#include "app/CommandLineOptions.h"
#include "app/PendingDrivers.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/Startup.h"
#include "platform/linux/LinuxDrives.h"
#include "platform/linux/StartKeyboard.h"
#include "platform/qt/GuiHost.h"
#include "platform/qt/IniSettingsBackend.h"
#include "platform/qt/QtPrompts.h"
#include "platform/qt/QtTempFiles.h"
#include "platform/qt/XdgClassesRoot.h"
#include "platform/qt/XdgSpecialFolders.h"

#include <QStringList>
#include <cstdio>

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
    zb::Env env{prompts, prompts, folders, drives, temp, settings, classes, archivers};

    const zb::StartKeyboard keyboard(options.keys, /*queryDisplay=*/true);
    zb::PendingDrivers drivers(prompts);
    return zb::Main(env, keyboard, options.commandLine, drivers);
}
