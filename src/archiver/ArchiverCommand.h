#pragma once
// A command line for a module's main entry, as a typed value: the module, the
// switches exactly as the command tables write them, and the arguments in
// order. One function quotes every argument, so every line the program sends
// is written the same way:
//
//   <switches><"argument"> <"argument"> ... <"@response file">
//
// The modules' parser knows no escapes, so an argument that holds a double
// quote, a line break or a NUL cannot be written; nor can a quoted argument
// that begins with "-" (the parser reads it as a switch). Such a command does
// not render, and is never sent: a file name cannot change what a command
// does.
//
// A switch whose value may hold blanks (a password) is written in double
// quotes among the switches: "-p<password>" and one blank. It must begin with
// "-", so that the parser reads it as a switch, and hold no double quote, line
// break or NUL; otherwise the command does not render either.

#include "archiver/ArchiverModule.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zb {

// The argument in double quotes; nothing when it cannot be quoted safely.
std::optional<QString> QuoteArgument(const QString &argument);

// True when text can stand on one line of a response file in double quotes.
bool FitsInResponseFile(const QString &text);

class ArchiverCommand {
public:
    // switches: as the tables write them, each ending with one blank.
    ArchiverCommand(ArchiverPrefix library, QString switches);

    ArchiverPrefix library() const { return library_; }
    const QString &switches() const { return switches_; }
    const QStringList &arguments() const { return arguments_; }

    // Appends switch text after the others.
    ArchiverCommand &addSwitches(const QString &text);
    // Appends one switch written in double quotes with a blank after it, after
    // the switches added so far and before every argument.
    ArchiverCommand &addQuotedSwitch(const QString &text);
    // Appends a path or a name, written in double quotes.
    ArchiverCommand &addArgument(const QString &argument);
    // Appends a response file, written as "@<path>".
    ArchiverCommand &addResponseFile(const QString &path);
    // Appends a switch in double quotes among the arguments, where a command
    // names something after its paths ("-grreport.exe").
    ArchiverCommand &addSwitchArgument(const QString &text);

    // The line, or nothing when an argument cannot be written safely.
    std::optional<QString> render() const;

private:
    struct QuotedSwitch {
        qsizetype at;  // where it stands in switches_
        QString text;  // unquoted
    };
    ArchiverPrefix library_;
    QString switches_;         // the plain switches; the quoted ones stand apart
    QList<QuotedSwitch> quotedSwitches_;
    enum class ArgumentKind { Path, Response, Switch };
    QStringList arguments_;          // unquoted
    QList<ArgumentKind> kinds_;      // parallel to arguments_
};

}  // namespace zb
