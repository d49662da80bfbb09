/*
 * Turns a button set number, a style bit mask and up to three captions into a MessagePrompt, and
 * shows the program's common boxes through Prompts::ask. BuildMessagePrompt takes the standard
 * buttons from StandardButtons, the icon from bits 0xF0 of the style, the default button from bits
 * 0xF00 and the foreground flag from kStyleForeground. Non-empty captions then replace the
 * standard texts in order.
 */
#include "Messages.h"

#include "core/MessageTexts.h"

namespace zb {

namespace {

// One standard button: its UTF-8 caption and the MessageResult value it answers with.
struct StandardButton {
    const char *caption;
    int result;
};

QList<MessageButton> StandardButtons(int buttonSet)
{
    static const QList<StandardButton> kSets[] = {
        {{"OK", IdOk}},
        {{"OK", IdOk}, {"キャンセル", IdCancel}},
        {{"中止(&A)", IdAbort}, {"再試行(&R)", IdRetry}, {"無視(&I)", IdIgnore}},
        {{"はい(&Y)", IdYes}, {"いいえ(&N)", IdNo}, {"キャンセル", IdCancel}},
        {{"はい(&Y)", IdYes}, {"いいえ(&N)", IdNo}},
        {{"再試行(&R)", IdRetry}, {"キャンセル", IdCancel}},
    };
    // A set number outside 0 to 5, such as 7 or -1, falls back to the lone OK button.
    const int set = (buttonSet >= 0 && buttonSet < 6) ? buttonSet : 0;
    QList<MessageButton> buttons;
    for (const StandardButton &button : kSets[set])
        buttons.append({QString::fromUtf8(button.caption), button.result});
    return buttons;
}

MessageIcon IconOfStyle(int style)
{
    // Only the icon nibble counts: kStyleInfoForeground, 65600 or 0x10040, masks to 0x40 and gives
    // Information; 0x50 or 0 gives no icon.
    switch (style & 0xF0) {
    case kStyleIconError: return MessageIcon::Error;
    case kStyleIconQuestion: return MessageIcon::Question;
    case kStyleIconWarning: return MessageIcon::Warning;
    case kStyleIconInformation: return MessageIcon::Information;
    default: return MessageIcon::None;
    }
}

}  // namespace

MessagePrompt BuildMessagePrompt(const QString &text, const QString &title, WindowHandle owner,
                                 int buttonSet, int style, const QString &caption1,
                                 const QString &caption2, const QString &caption3)
{
    MessagePrompt prompt;
    prompt.title = title;
    prompt.text = text;
    prompt.owner = owner;
    prompt.icon = IconOfStyle(style);
    prompt.foreground = (style & kStyleForeground) != 0;
    prompt.buttons = StandardButtons(buttonSet);

    const QString captions[3] = {caption1, caption2, caption3};
    // The caption count matches the set's button count. For an out-of-range set the count is 2 but
    // the fallback OK box has one button, so the size check stops after the first. Any caption
    // that replaces a standard text marks the prompt exclusive.
    const int captioned = buttonSet == OkOnly ? 1 : (buttonSet == AbortRetryIgnore || buttonSet == YesNoCancel) ? 3 : 2;
    for (int i = 0; i < captioned && i < prompt.buttons.size(); ++i) {
        if (!captions[i].isEmpty()) {
            prompt.buttons[i].caption = captions[i];
            prompt.exclusive = true;
        }
    }

    // kStyleDefaultSecond gives index 1 and kStyleDefaultThird index 2; an index past the last
    // button, such as 2 with YesNo, falls back to the first button.
    const int defaultIndex = (style & 0xF00) >> 8;
    prompt.defaultIndex = defaultIndex < prompt.buttons.size() ? defaultIndex : 0;

    // Esc and the close box answer Cancel where there is one; a lone OK box
    // closes with OK; the other sets keep the box up.
    prompt.escapeResult = 0;
    for (const MessageButton &button : prompt.buttons) {
        if (button.result == IdCancel)
            prompt.escapeResult = IdCancel;
    }
    if (buttonSet == OkOnly)
        prompt.escapeResult = IdOk;
    return prompt;
}

void ShowInfoMessage(Prompts &prompts, const QString &text, const QString &title)
{
    // No owner window; the style is the information icon plus kStyleForeground.
    prompts.ask(BuildMessagePrompt(text, title, nullptr, OkOnly, kStyleInfoForeground));
}

qint16 ShowButtonMessage(Prompts &prompts, const QString &text, const QString &title,
                         WindowHandle owner, int buttonSet, int style, const QString &caption1,
                         const QString &caption2, const QString &caption3)
{
    // The 0 for OkOnly is a value no button answers with, since the results run from IdOk, 1, to
    // IdNo, 7.
    if (buttonSet == OkOnly)
        return 0;
    return static_cast<qint16>(prompts.ask(
        BuildMessagePrompt(text, title, owner, buttonSet, style, caption1, caption2, caption3)));
}

void ShowWarningMessage(Prompts &prompts, const QString &text, const QString &title)
{
    prompts.ask(BuildMessagePrompt(text, title, nullptr, OkOnly, kStyleIconWarning | kStyleForeground));
}

void ShowFileMissingMessage(Prompts &prompts, const QString &path, const QString &title)
{
    ShowInfoMessage(prompts, texts::FileMissing(path), title);
}

void ShowCannotOpenMessage(Prompts &prompts, int extractLibraryCount, const QString &fileName,
                           bool notAnArchive)
{
    ShowInfoMessage(prompts, texts::CannotOpen(fileName, extractLibraryCount, notAnArchive),
                    texts::kTitle);
}

void ShowManualMissing(Prompts &prompts)
{
    ShowInfoMessage(prompts, QStringLiteral("\"Zelkobar.txt\" が見あたりません。"), QStringLiteral("Zelkobar - 使用説明"));
}

void ShowSettingsSaveError(Prompts &prompts, WindowHandle owner)
{
    // Unlike the other boxes here, this one has an owner window and the error icon.
    prompts.ask(BuildMessagePrompt(QStringLiteral("設定の保存中にエラーが発生しました。"), QStringLiteral("Zelkobar - 設定エラー"),
                                   owner, OkOnly, kStyleIconError | kStyleForeground));
}

}  // namespace zb
