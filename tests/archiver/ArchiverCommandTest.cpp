// The one way every command line is written: what is refused, how switches,
// quoted switches, arguments and response files are laid out, and how the
// modules' own parser reads a quoted switch back.

#include "archiver/ArchiverCommand.h"

#include "common/CommandLine.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

TEST(QuoteArgument, QuotesPlainTextAndRefusesWhatTheParserWouldMisread)
{
    // The text is wrapped in double quotes as it is, spaces and non-ASCII included.
    EXPECT_EQ(QuoteArgument(QStringLiteral("/書庫/a b.lzh")), QStringLiteral("\"/書庫/a b.lzh\""));
    // Empty text gives a pair of quotes, so the argument still keeps its place.
    EXPECT_EQ(QuoteArgument(QString()), QStringLiteral("\"\""));
    // A hyphen inside the text is accepted; only text that starts with one is refused, as -n and -
    // show below.
    EXPECT_EQ(QuoteArgument(QStringLiteral("a-b")), QStringLiteral("\"a-b\""));
    // Refused: a double quote, CR, LF, NUL, or a leading hyphen. Each is answered with an empty
    // optional.
    for (const QString &refused : {QStringLiteral("a\"b"), QStringLiteral("a\rb"), QStringLiteral("a\nb"),
                                   QString(QStringLiteral("a")) + QChar(u'\0') + QStringLiteral("b"),
                                   QStringLiteral("-n"), QStringLiteral("-")})
        EXPECT_FALSE(QuoteArgument(refused)) << refused.toStdString();
}

TEST(ArchiverCommand, RendersSwitchesQuotedSwitchesArgumentsAndResponseFile)
{
    ArchiverCommand command(ArchiverPrefix::Yz1, QStringLiteral("c -i0 -x1 "));
    command.addSwitches(QStringLiteral("-r2 "));
    command.addQuotedSwitch(QStringLiteral("-Ppass word"));
    command.addArgument(QStringLiteral("/out/a.yz1"));
    command.addArgument(QStringLiteral("/base/"));
    command.addResponseFile(QStringLiteral("/tmp/-list.tmp"));
    // Order: base text, plain switches, quoted switch, each argument quoted, then the response
    // file with its @ inside the quotes.
    EXPECT_EQ(command.render(),
              QStringLiteral("c -i0 -x1 -r2 \"-Ppass word\" \"/out/a.yz1\" \"/base/\" \"@/tmp/-list.tmp\""));
    // The plain switches are kept as written.
    EXPECT_EQ(command.switches(), QStringLiteral("c -i0 -x1 -r2 "));
}

TEST(ArchiverCommand, AQuotedSwitchKeepsItsPlaceAmongTheSwitches)
{
    ArchiverCommand command(ArchiverPrefix::SevenZip, QStringLiteral("a "));
    command.addQuotedSwitch(QStringLiteral("-pone"));
    command.addSwitches(QStringLiteral("-r0 "));
    command.addQuotedSwitch(QStringLiteral("-ptwo"));
    // Calls keep their order, and each quoted switch is followed by a space, hence the trailing
    // one.
    EXPECT_EQ(command.render(), QStringLiteral("a \"-pone\" -r0 \"-ptwo\" "));
}

TEST(ArchiverCommand, AQuotedSwitchThatCannotBeWrittenStopsTheCommand)
{
    // Besides the characters that cannot be quoted, text without a leading hyphen ("pass") and
    // empty text are refused as quoted switches.
    for (const QString &text : {QStringLiteral("-pa\"b"), QStringLiteral("-pa\rb"), QStringLiteral("-pa\nb"),
                                QString(QStringLiteral("-pa")) + QChar(u'\0'), QStringLiteral("pass"),
                                QString()}) {
        ArchiverCommand command(ArchiverPrefix::Yz1, QStringLiteral("c "));
        command.addQuotedSwitch(text);
        command.addArgument(QStringLiteral("/out/a.yz1"));
        // One bad quoted switch empties the whole rendering, even with a valid argument after it.
        EXPECT_FALSE(command.render()) << text.toStdString();
    }
}

TEST(ArchiverCommand, TheParserReadsAQuotedSwitchAsOneSwitchWithoutItsQuotes)
{
    ArchiverCommand command(ArchiverPrefix::Yz1, QStringLiteral("c -r2 "));
    command.addQuotedSwitch(QStringLiteral("-pa b @c"));
    command.addArgument(QStringLiteral("/out/a.yz1"));
    command.addResponseFile(QStringLiteral("/tmp/l.tmp"));
    const std::optional<QString> line = command.render();
    ASSERT_TRUE(line);

    arc::CommandLine parsed;
    ASSERT_EQ(arc::CommandLine::Parse(line->toStdString(), &parsed), 0);
    // Five tokens: c, -r2, the quoted switch, the output path and the response file, so the quoted
    // switch is at index 2 and stays one token.
    ASSERT_EQ(parsed.tokens().size(), 5u);
    EXPECT_EQ(parsed.tokens()[2].kind, arc::TokenKind::Switch);
    EXPECT_EQ(parsed.tokens()[2].text, "-pa b @c");
    EXPECT_EQ(parsed.switches(), (std::vector<std::string>{"-r2", "-pa b @c"}));
    // value() strips the two-character switch name and leaves the rest, spaces and @ included.
    EXPECT_EQ(parsed.value("-p"), std::optional<std::string>("a b @c"));
    EXPECT_EQ(parsed.positionals(), (std::vector<std::string>{"c", "/out/a.yz1"}));
    // Response files are listed without their @ and are not counted among the positionals.
    EXPECT_EQ(parsed.responseFiles(), std::vector<std::string>{"/tmp/l.tmp"});
}

}  // namespace
}  // namespace zb
