/*
 * Tests the message-box builder and the helpers that show boxes. BuildMessagePrompt turns a
 * button-set number and a style number into a MessagePrompt: captions, per-button results, the
 * Escape result, the icon, the default button and the foreground flag. ShowButtonMessage shows
 * such a prompt through the prompts interface and returns the pressed button's result, and the
 * fixed-text helpers compose their own wording. FakePrompts records every prompt and replays
 * queued answers.
 */
#include "core/Messages.h"

#include "FakePrompts.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

using test::FakePrompts;

TEST(Messages, ButtonSetsCaptionsAndResults)
{
    struct Case {
        int set;
        QStringList captions;
        QList<int> results;
        int escape;
    } cases[] = {
        {0, {QStringLiteral("OK")}, {1}, 1},
        {1, {QStringLiteral("OK"), QStringLiteral("キャンセル")}, {1, 2}, 2},
        {2, {QStringLiteral("中止(&A)"), QStringLiteral("再試行(&R)"), QStringLiteral("無視(&I)")}, {3, 4, 5}, 0},
        {3, {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"), QStringLiteral("キャンセル")}, {6, 7, 2}, 2},
        {4, {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)")}, {6, 7}, 0},
        {5, {QStringLiteral("再試行(&R)"), QStringLiteral("キャンセル")}, {4, 2}, 2},
    };
    for (const Case &c : cases) {
        const MessagePrompt prompt = BuildMessagePrompt(QStringLiteral("t"), QStringLiteral("T"), nullptr, c.set, 0);
        EXPECT_EQ(FakePrompts::Captions(prompt), c.captions) << c.set;
        QList<int> results;
        for (const MessageButton &button : prompt.buttons)
            results.append(button.result);
        EXPECT_EQ(results, c.results) << c.set;
        EXPECT_EQ(prompt.escapeResult, c.escape) << c.set;
    }
}

TEST(Messages, StylesGiveIconDefaultButtonAndForeground)
{
    struct Case {
        int style;
        MessageIcon icon;
        int defaultIndex;
        bool foreground;
    } cases[] = {
        {65600, MessageIcon::Information, 0, true},
        {65824, MessageIcon::Question, 1, true},
        {288, MessageIcon::Question, 1, false},
        {544, MessageIcon::Question, 2, false},
        {66080, MessageIcon::Question, 2, true},
        {0x10030, MessageIcon::Warning, 0, true},
    };
    for (const Case &c : cases) {
        const MessagePrompt prompt = BuildMessagePrompt({}, {}, nullptr, 3, c.style);
        EXPECT_EQ(prompt.icon, c.icon) << c.style;
        EXPECT_EQ(prompt.defaultIndex, c.defaultIndex) << c.style;
        EXPECT_EQ(prompt.foreground, c.foreground) << c.style;
    }
    // A third default on a two-button box falls back to the first.
    EXPECT_EQ(BuildMessagePrompt({}, {}, nullptr, 1, 544).defaultIndex, 0);
}

TEST(Messages, OwnCaptionsReplaceTheStandardOnesInButtonOrder)
{
    // Three own captions on set 3 fill the buttons in order, replacing Yes, No and Cancel.
    const MessagePrompt three = BuildMessagePrompt({}, {}, nullptr, 3, 65600, QStringLiteral("次を解凍"),
                                                   QStringLiteral("以降確認しない"), QStringLiteral("解凍中止"));
    EXPECT_EQ(FakePrompts::Captions(three),
              (QStringList{QStringLiteral("次を解凍"), QStringLiteral("以降確認しない"), QStringLiteral("解凍中止")}));
    // Two-button sets take two captions; an empty caption keeps the standard text.
    const MessagePrompt two = BuildMessagePrompt({}, {}, nullptr, 1, 65824, QStringLiteral("上書き"), QString(),
                                                 QStringLiteral("ignored"));
    EXPECT_EQ(FakePrompts::Captions(two), (QStringList{QStringLiteral("上書き"), QStringLiteral("キャンセル")}));
}

TEST(Messages, ShowButtonMessageReturnsThePressedButton)
{
    const auto show = [](FakePrompts &prompts) {
        return ShowButtonMessage(prompts, QStringLiteral("続けますか？"), QStringLiteral("Zelkobar - 書庫解凍"), nullptr,
                                 3, 65600, QStringLiteral("次を解凍"), QStringLiteral("以降確認しない"),
                                 QStringLiteral("解凍中止"));
    };
    // Own captions change only the text. The buttons still return set 3's results 6, 7 and 2, and
    // Escape gives set 3's Escape result 2, the same as the third button.
    const std::pair<std::function<void(FakePrompts &)>, int> cases[] = {
        {[](FakePrompts &p) { p.answerButton(0); }, 6},
        {[](FakePrompts &p) { p.answerButton(1); }, 7},
        {[](FakePrompts &p) { p.answerButton(2); }, 2},
        {[](FakePrompts &p) { p.answerEscape(); }, 2},
    };
    for (const auto &[script, expected] : cases) {
        FakePrompts prompts;
        script(prompts);
        EXPECT_EQ(show(prompts), expected);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown[0].title, QStringLiteral("Zelkobar - 書庫解凍"));
    }
}

TEST(Messages, ButtonSetZeroShowsNothing)
{
    FakePrompts prompts;
    // Set 0 returns 0 without showing anything, although BuildMessagePrompt gives that set an OK
    // button.
    EXPECT_EQ(ShowButtonMessage(prompts, QStringLiteral("x"), QStringLiteral("y"), nullptr, 0, 65600), 0);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(Messages, InfoWarningAndFixedMessages)
{
    FakePrompts prompts;
    ShowInfoMessage(prompts, QStringLiteral("a"), QStringLiteral("b"));
    ShowWarningMessage(prompts, QStringLiteral("failure"), QStringLiteral("Zelkobar"));
    ShowFileMissingMessage(prompts, QStringLiteral("/home/u/書庫.lzh"), QStringLiteral("Zelkobar - 削除"));
    // In these calls the code picks the second line: 0 gives the missing-DLL line and 3 the
    // not-an-archive line. With the last argument false, 9 gives the not-self-extracting line.
    ShowCannotOpenMessage(prompts, 0, QStringLiteral("a.lzh"), true);
    ShowCannotOpenMessage(prompts, 3, QStringLiteral("a.lzh"), true);
    ShowCannotOpenMessage(prompts, 9, QStringLiteral("x.exe"), false);
    ASSERT_EQ(prompts.shown.size(), 6);

    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Information);
    EXPECT_TRUE(prompts.shown[0].foreground);
    EXPECT_EQ(FakePrompts::Captions(prompts.shown[0]), QStringList{QStringLiteral("OK")});
    EXPECT_EQ(prompts.shown[1].icon, MessageIcon::Warning);
    EXPECT_TRUE(prompts.shown[1].foreground);
    EXPECT_EQ(prompts.shown[2].text,
              QStringLiteral("\"/home/u/書庫.lzh\" が見あたりません。\r\n 移動、ﾘﾈｰﾑ、または削除されています。"));
    EXPECT_EQ(prompts.shown[2].title, QStringLiteral("Zelkobar - 削除"));
    EXPECT_EQ(prompts.shown[3].text, QStringLiteral("\"a.lzh\" を開けません。\r\n DLLが導入されていません。"));
    // ShowCannotOpenMessage takes no title and uses the plain program title.
    EXPECT_EQ(prompts.shown[3].title, QStringLiteral("Zelkobar"));
    EXPECT_EQ(prompts.shown[4].text,
              QStringLiteral("\"a.lzh\" を開けません。\r\n 指定したﾌｧｲﾙは、書庫ﾌｧｲﾙではありません。"));
    EXPECT_EQ(prompts.shown[5].text,
              QStringLiteral("\"x.exe\" を開けません。\r\n 指定したﾌｧｲﾙは、自己解凍書庫ではありません。"));
}

}  // namespace
}  // namespace zb
