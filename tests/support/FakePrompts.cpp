/*
 * Returns scripted answers to message boxes and the folder picker, taking one answer per call, and
 * keeps every box and picker title shown.
 */
#include "FakePrompts.h"

namespace zb::test {

int FakePrompts::ask(const MessagePrompt &prompt)
{
    shown.append(prompt);
    if (answers_.isEmpty()) {
        ++unscriptedBoxes;
        return prompt.buttons.value(prompt.defaultIndex).result;
    }
    const Answer answer = answers_.takeFirst();
    // An escape answer comes first, then a button index. A negative index returns the raw result,
    // so answerResult(7) yields 7.
    if (answer.escape)
        return prompt.escapeResult;
    if (answer.buttonIndex >= 0)
        return prompt.buttons.value(answer.buttonIndex).result;
    return answer.result;
}

QString FakePrompts::pickFolder(WindowHandle , const QString &title)
{
    folderTitles.append(title);
    return folders_.isEmpty() ? QString() : folders_.takeFirst();
}

QStringList FakePrompts::Captions(const MessagePrompt &prompt)
{
    QStringList captions;
    for (const MessageButton &button : prompt.buttons)
        captions.append(button.caption);
    return captions;
}

}  // namespace zb::test
