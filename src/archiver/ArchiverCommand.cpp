/*
 * Builds the one command line sent to a module from three parts: plain switch text, quoted
 * switches pinned to offsets in that text, and arguments tagged by kind. The builder methods only
 * append, and nothing is checked until render. render then quotes every piece in one pass and
 * refuses the whole line if any piece cannot be written.
 */
#include "archiver/ArchiverCommand.h"

namespace zb {

namespace {

bool HasLineOrQuote(const QString &text)
{
    for (const QChar c : text) {
        // NUL is checked because a QString can hold one, while the UTF-8 line handed to the module
        // would end at it.
        if (c == u'"' || c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    }
    return false;
}

}  // namespace

std::optional<QString> QuoteArgument(const QString &argument)
{
    if (HasLineOrQuote(argument) || argument.startsWith(u'-'))
        return std::nullopt;
    return QLatin1Char('"') + argument + QLatin1Char('"');
}

bool FitsInResponseFile(const QString &text)
{
    return !HasLineOrQuote(text);
}

ArchiverCommand::ArchiverCommand(ArchiverPrefix library, QString switches)
    : library_(library), switches_(std::move(switches))
{
}

ArchiverCommand &ArchiverCommand::addSwitches(const QString &text)
{
    switches_ += text;
    return *this;
}

ArchiverCommand &ArchiverCommand::addQuotedSwitch(const QString &text)
{
    // The offset is the length of switches_ at this moment, so switch text added later lands after
    // this quoted switch.
    quotedSwitches_.append({switches_.size(), text});
    return *this;
}

ArchiverCommand &ArchiverCommand::addArgument(const QString &argument)
{
    arguments_.append(argument);
    kinds_.append(ArgumentKind::Path);
    return *this;
}

ArchiverCommand &ArchiverCommand::addResponseFile(const QString &path)
{
    arguments_.append(path);
    kinds_.append(ArgumentKind::Response);
    return *this;
}

ArchiverCommand &ArchiverCommand::addSwitchArgument(const QString &text)
{
    arguments_.append(text);
    kinds_.append(ArgumentKind::Switch);
    return *this;
}

std::optional<QString> ArchiverCommand::render() const
{
    if (HasLineOrQuote(switches_))
        return std::nullopt;
    QString line;
    qsizetype taken = 0;
    for (const QuotedSwitch &quotedSwitch : quotedSwitches_) {
        if (HasLineOrQuote(quotedSwitch.text) || !quotedSwitch.text.startsWith(u'-'))
            return std::nullopt;
        // Example: switches "c -i0 -x1 -r0 " (14 characters) with "-pab" recorded at 14 give c -i0
        // -x1 -r0 "-pab" and a blank, with the arguments after it.
        line += switches_.mid(taken, quotedSwitch.at - taken);
        line += QLatin1Char('"') + quotedSwitch.text + QStringLiteral("\" ");
        taken = quotedSwitch.at;
    }
    line += switches_.mid(taken);
    QStringList quoted;
    for (qsizetype i = 0; i < arguments_.size(); ++i) {
        // A response file's path follows the "@", so it may begin with anything
        // but a quote or a line break.
        const QString &text = arguments_[i];
        std::optional<QString> one;
        switch (kinds_[i]) {
        case ArgumentKind::Path:
            one = QuoteArgument(text);
            break;
        case ArgumentKind::Response:
            if (!HasLineOrQuote(text))
                one = QStringLiteral("\"@") + text + QLatin1Char('"');
            break;
        case ArgumentKind::Switch:
            if (!HasLineOrQuote(text) && text.startsWith(u'-'))
                one = QLatin1Char('"') + text + QLatin1Char('"');
            break;
        }
        if (!one)
            return std::nullopt;
        quoted.append(*one);
    }
    // The switch text ends with a blank, so the first argument follows it directly; later
    // arguments are joined by one blank.
    return line + quoted.join(QLatin1Char(' '));
}

}  // namespace zb
