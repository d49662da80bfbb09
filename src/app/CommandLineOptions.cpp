/*
 * Turns the arguments after the program name into held-key flags, a help request, either the paths
 * or one whole command line, and a usage error, and supplies the text that --help prints. Options
 * are read left to right until "--" or the first argument that does not start with "--"; every
 * argument from there on becomes a path. An unknown option, or --command-line with nothing after
 * it, returns at once with what was read so far and no paths.
 */
#include "CommandLineOptions.h"

namespace zb {

ProgramOptions ParseProgramOptions(const QStringList &arguments)
{
    ProgramOptions options;
    qsizetype i = 0;
    // i lives outside the loop because where it stops is where the paths begin: ["--sfx", "a.zip",
    // "--each"] stops at i = 1, giving Ctrl held and the paths "a.zip" and "--each".
    for (; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The increment before the break keeps "--" itself out of the paths.
        if (argument == QLatin1String("--")) {
            ++i;
            break;
        }
        if (!argument.startsWith(QLatin1String("--")))
            break;
        if (argument == QLatin1String("--browse")) {
            options.keys.shift = true;
        } else if (argument == QLatin1String("--sfx")) {
            options.keys.ctrl = true;
        } else if (argument == QLatin1String("--each")) {
            options.keys.alt = true;
        } else if (argument == QLatin1String("--help")) {
            options.help = true;
        } else if (argument == QLatin1String("--command-line")) {
            // The spaced form takes the next argument as its value, so "--command-line" given last
            // is an error.
            if (i + 1 >= arguments.size()) {
                options.error = QStringLiteral("--command-line needs the command line as its value");
                return options;
            }
            options.commandLine.wholeLine = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--command-line="))) {
            // Everything after the first '=' is the line, so "--command-line=a=b" gives "a=b"; the
            // exact "--command-line" was tested before this prefix.
            options.commandLine.wholeLine = argument.mid(argument.indexOf(QLatin1Char('=')) + 1);
        } else {
            options.error = QStringLiteral("unknown option: ") + argument;
            return options;
        }
    }
    options.commandLine.arguments = arguments.mid(i);
    // Paths after a whole line are an error, but the options still come back filled in.
    if (options.commandLine.wholeLine && !options.commandLine.arguments.isEmpty())
        options.error = QStringLiteral("give either paths or --command-line, not both");
    return options;
}

QString ProgramUsage()
{
    return QStringLiteral(
        "Usage: zelkobar [options] [path ...]\n"
        "\n"
        "With paths, Zelkobar works as a drop target: it extracts the archives among\n"
        "them or compresses them, as the drop action setting says, and exits.\n"
        "Without paths it opens its window.\n"
        "\n"
        "Options (they stand for the key held while dropping):\n"
        "  --browse              Shift: open the window at the dropped item instead\n"
        "  --sfx                 Ctrl: make self-extracting archives\n"
        "  --each                Alt: compress every item into its own archive\n"
        "  --command-line LINE   take the paths from one command line, split as a\n"
        "                        Windows shortcut would pass them (quoted paths,\n"
        "                        otherwise blank-separated)\n"
        "  --help                print this text and exit\n"
        "  --                    end of options; every later argument is a path\n");
}

}  // namespace zb
