#pragma once
// Prompts for tests: answers come from a script, and every box shown is kept
// in a transcript (title, text, icon, captions, default button) so that tests
// can assert the exact texts.

#include "platform/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zb::test {

class FakePrompts : public Prompts, public FolderPicker {
public:
    // Scripted answers, used in order. Without one, a box answers its
    // default button and the call is counted in unscriptedBoxes.
    void answerResult(int result) { answers_.append({result, -1, false}); }
    void answerButton(int index) { answers_.append({0, index, false}); }
    void answerEscape() { answers_.append({0, -1, true}); }
    void answerFolder(const QString &path) { folders_.append(path); }

    int ask(const MessagePrompt &prompt) override;
    QString pickFolder(WindowHandle owner, const QString &title) override;

    QList<MessagePrompt> shown;        // every box, in order
    QStringList folderTitles;          // every folder picker's title
    int unscriptedBoxes = 0;

    // The captions of a box's buttons, in order.
    static QStringList Captions(const MessagePrompt &prompt);

private:
    struct Answer {
        int result;
        int buttonIndex;
        bool escape;
    };
    QList<Answer> answers_;
    QStringList folders_;
};

}  // namespace zb::test
