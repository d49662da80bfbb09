// The module host as the modules reach it: the recording module makes the
// host callbacks its script names while a call made through
// Archivers::run() is under way, and the fakes show what the user saw.

#include "core/ModuleHost.h"

#include "FakePlatform.h"
#include "Recorder.h"
#include "core/MessageTexts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace zb {
namespace {

using test::FakePrompts;
using test::RecordedCall;
using test::Recorder;
using test::TestEnv;

// A made-up owner handle. Tests compare it with the owner the host puts on boxes and with the one
// the module logs, so only its value matters.
const WindowHandle kOwner = reinterpret_cast<WindowHandle>(quintptr{0x5a10});

// Only the file-name part of these paths, such as a.zip, appears in progress reports and password
// texts.
const QString kZip = QStringLiteral("/data/in/a.zip");
const QString k7z = QStringLiteral("/data/in/b.7z");
const QString kTar = QStringLiteral("/data/in/c.tar");

// Which module a run uses, the function name under which its scripted callbacks and results are
// looked up, and the archive named in its command.
struct Call {
    ArchiverPrefix library;
    QString function;  // its main entry
    QString archive;
};

const Call kUnZip{ArchiverPrefix::UnZip, QStringLiteral("UnZip"), kZip};
const Call kSevenZip{ArchiverPrefix::SevenZip, QStringLiteral("SevenZip"), k7z};
const Call kTarCall{ArchiverPrefix::Tar, QStringLiteral("Tar"), kTar};

// A fresh program with three recording modules, and the log of what they did.
struct HostTest {
    HostTest()
    {
        // Installs the three modules that the Call constants use. Clearing the log afterwards
        // leaves only what the test's own runs cause.
        t.installModules({QStringLiteral("unzip32.dll"), QStringLiteral("7-zip32.dll"), QStringLiteral("tar32.dll")});
        recorder.clearLog();
    }

    std::optional<int32_t> run(const Call &call, const QString &title = texts::kTitleExtract)
    {
        // The command reads '-x <archive> /data/out/'. The owner, the title and the archive go to
        // run(), and the host uses them for its progress window, password dialog and boxes.
        ArchiverCommand command(call.library, QStringLiteral("-x "));
        command.addArgument(call.archive);
        command.addArgument(QStringLiteral("/data/out/"));
        return t.archivers.run(command, kOwner, {title, call.archive});
    }

    QStringList answers() const
    {
        // The answer field of each logged callback, in call order: '0' means continue, or a
        // password was given.
        QStringList list;
        for (const RecordedCall &call : recorder.calls(QStringLiteral("callback")))
            list.append(call.field(QStringLiteral("answer")));
        return list;
    }

    // recorder is declared before t, so it is built first and destroyed last.
    Recorder recorder;
    TestEnv t;
};

// The owner as the recording module logs it.
QString Owner()
{
    // %p on the same cast pointer gives the text that the module logs. 32 chars hold any pointer
    // text, and snprintf would truncate rather than overrun.
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void *>(kOwner));
    return QString::fromLatin1(text);
}

// ---------------------------------------------------------------------------
// Progress

TEST(ModuleHost, ProgressShowsOnlyAfterTheDelayAndHidesAtTheEnd)
{
    struct Case {
        const char *name;
        qint64 step;    // ms the clock moves at every reading
        int callbacks;  // progress reports the module makes
        int firstShown; // 1-based; 0: the window never appears
    };
    // The call's start is one reading; each report before the window is up
    // reads once more.
    const Case cases[] = {
        {"a quick call shows nothing", 499, 1, 0},
        {"a call just short of the delay", 249, 2, 0},
        {"the report that reaches the delay", 250, 3, 2},
        {"exactly at the delay", 500, 1, 1},
        {"a slow call from the start", 2000, 2, 1},
    };
    // The 499 and 500 ms cases put the delay at 500 ms. At step 250 report 1 comes 250 ms after
    // the start and report 2 at 500 ms, so report 2 is the first shown. At step 249 report 2 comes
    // at 498 ms and nothing shows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostTest h;
        for (int i = 1; i <= c.callbacks; ++i)
            h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("progress"),
                                {QStringLiteral("dir/entry%1.txt").arg(i), QString::number(i * 100),
                                 QStringLiteral("1000")});
        h.t.clock.step = c.step;

        EXPECT_EQ(h.run(kUnZip), 0);

        // Every report was answered 0, so no progress report stops the call.
        EXPECT_EQ(h.answers(), QStringList(c.callbacks, QStringLiteral("0")));
        // Once the window is up every later report is shown too, so the count is callbacks -
        // firstShown + 1, e.g. 3 - 2 + 1 = 2 at step 250.
        const int shown = c.firstShown == 0 ? 0 : c.callbacks - c.firstShown + 1;
        ASSERT_EQ(h.t.hostUi.reports.size(), shown);
        for (int k = 0; k < shown; ++k) {
            const int i = c.firstShown + k;
            const ProgressReport &report = h.t.hostUi.reports[k];
            EXPECT_EQ(report.title, texts::kTitleExtract);
            // The window names the archive by its file name only.
            EXPECT_EQ(report.archive, QStringLiteral("a.zip"));
            EXPECT_EQ(report.entry, QStringLiteral("dir/entry%1.txt").arg(i));
            EXPECT_EQ(report.done, quint64(i * 100));
            EXPECT_EQ(report.total, 1000u);
        }
        // The window is hidden once at the end if it was ever shown, and never otherwise.
        EXPECT_EQ(h.t.hostUi.hidden, shown > 0 ? 1 : 0);
    }
}

TEST(ModuleHost, EachCallWaitsForTheDelayAfresh)
{
    HostTest h;
    h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("progress"),
                        {QStringLiteral("a.txt"), QStringLiteral("1"), QStringLiteral("2")});
    h.recorder.callback(QStringLiteral("SevenZip"), QStringLiteral("progress"),
                        {QStringLiteral("b.txt"), QStringLiteral("1"), QStringLiteral("2")});
    h.t.clock.step = 600;
    EXPECT_EQ(h.run(kUnZip), 0);
    ASSERT_EQ(h.t.hostUi.reports.size(), 1);
    EXPECT_EQ(h.t.hostUi.hidden, 1);

    // At step 100 the second call's report comes 100 ms after its own start. The window stays
    // away, so the first call's start time does not carry over.
    h.t.clock.step = 100;
    EXPECT_EQ(h.run(kSevenZip), 0);
    EXPECT_EQ(h.t.hostUi.reports.size(), 1);  // the second call was quick
    EXPECT_EQ(h.t.hostUi.hidden, 1);
    // Each module made its report while its main entry ran.
    EXPECT_EQ(h.recorder.functions(), (QStringList{QStringLiteral("callback"), QStringLiteral("UnZip"),
                                                   QStringLiteral("callback"), QStringLiteral("SevenZip")}));
}

TEST(ModuleHost, StopButtonCancelsTheCall)
{
    struct Case {
        const char *name;
        int stopAtReport;
        QStringList answers;  // of the reports the module made
        int32_t result;
    };
    const Case cases[] = {
        {"stopped at the first report", 1, {QStringLiteral("1")}, ARCHIVER_ERROR_USER_CANCEL},
        {"stopped at the second report", 2, {QStringLiteral("0"), QStringLiteral("1")}, ARCHIVER_ERROR_USER_CANCEL},
        {"never stopped", -1, {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostTest h;
        for (int i = 1; i <= 3; ++i)
            h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("progress"),
                                {QStringLiteral("e%1").arg(i), QString::number(i), QStringLiteral("3")});
        h.t.clock.step = 1000;
        // stopAtReport is the 1-based report at which the fake's Stop button is pressed. At step
        // 1000 every report is shown, so report n is the module's nth callback.
        h.t.hostUi.stopAtReport = c.stopAtReport;

        // A stop answers 1 to that report, the module makes no further report, and the call
        // returns the user-cancel error. Without a stop all three reports are answered 0 and the
        // call succeeds.
        EXPECT_EQ(h.run(kUnZip), c.result);
        EXPECT_EQ(h.answers(), c.answers);
        EXPECT_EQ(h.t.hostUi.hidden, 1);
        const QList<RecordedCall> callbacks = h.recorder.calls(QStringLiteral("callback"));
        ASSERT_FALSE(callbacks.isEmpty());
        // The module was given the owner passed to run().
        EXPECT_EQ(callbacks.first().field(QStringLiteral("owner")), Owner());
    }
}

// ---------------------------------------------------------------------------
// Passwords

TEST(ModuleHost, PasswordDialogTitleAndText)
{
    struct Case {
        const char *name;
        QString title;     // of the call
        QString archive;   // as the module names it
        QString entry;
        QString shownTitle;
        QString shownText;
    };
    const QString crlf = QStringLiteral("\r\n");
    // PasswordRequest builds the text spelled out in the first case. An archive named by the
    // module is shown by its own file name, and an empty one falls back to the call's archive. A
    // call without a title uses the plain program title.
    const Case cases[] = {
        {"archive and entry", texts::kTitleExtract, kZip, QStringLiteral("doc/secret.txt"), texts::kTitleExtract,
         QStringLiteral("\"a.zip\" はﾊﾟｽﾜｰﾄﾞで保護されています。") + crlf + QStringLiteral("\"doc/secret.txt\"") + crlf
             + QStringLiteral("ﾊﾟｽﾜｰﾄﾞを入力して下さい。")},
        {"no entry", texts::kTitleExtractSelected, QStringLiteral("/elsewhere/other.zip"), QString(),
         texts::kTitleExtractSelected, texts::PasswordRequest(QStringLiteral("other.zip"), QString())},
        {"no archive from the module: the call's", texts::kTitleExtract, QString(), QStringLiteral("x.txt"),
         texts::kTitleExtract, texts::PasswordRequest(QStringLiteral("a.zip"), QStringLiteral("x.txt"))},
        {"a call without a title", QString(), kZip, QStringLiteral("x.txt"), texts::kTitle,
         texts::PasswordRequest(QStringLiteral("a.zip"), QStringLiteral("x.txt"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostTest h;
        h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("password"), {c.archive, c.entry});
        h.t.hostUi.passwords = {QStringLiteral("secret")};

        EXPECT_EQ(h.run(kUnZip, c.title), 0);

        // The fake logs each request as title|text.
        EXPECT_EQ(h.t.hostUi.passwordRequests, QStringList{c.shownTitle + QLatin1Char('|') + c.shownText});
        const QList<RecordedCall> callbacks = h.recorder.calls(QStringLiteral("callback"));
        ASSERT_EQ(callbacks.size(), 1);
        EXPECT_EQ(callbacks[0].field(QStringLiteral("answer")), QStringLiteral("0"));
        // Answer 0 means a password was given, and it reached the module's buffer.
        EXPECT_EQ(callbacks[0].field(QStringLiteral("password")), QStringLiteral("secret"));
    }
}

TEST(ModuleHost, TheTimeSpentTypingAPasswordDoesNotCountTowardsTheDelay)
{
    HostTest h;
    h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("password"),
                        {QStringLiteral("a.zip"), QStringLiteral("a.txt")});
    h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("progress"),
                        {QStringLiteral("a.txt"), QStringLiteral("1"), QStringLiteral("2")});
    h.t.hostUi.passwords = {QStringLiteral("pw")};
    // The user types for a long time; the extraction after it is quick.
    h.t.hostUi.onPassword = [&h] { h.t.clock.advance(10000); };
    h.t.clock.step = 100;
    EXPECT_EQ(h.run(kUnZip), 0);
    EXPECT_EQ(h.t.hostUi.passwordRequests.size(), 1);
    EXPECT_TRUE(h.t.hostUi.reports.isEmpty());
}

TEST(ModuleHost, PasswordIsAskedOncePerBatchAndForgottenWhenWrong)
{
    struct Step {
        const Call *call;
        bool asksPassword;  // the module asks the host
        int32_t result;     // the module's answer
    };
    struct Case {
        const char *name;
        QList<Step> steps;
        int dialogs;         // how often the user was asked
        QStringList given;   // the password each asking call received
    };
    // All runs in a case share one host, so a password given to one call is offered to the next.
    // ARCHIVER_ERROR_PASSWORD from a call that used the password drops it, and the next call asks
    // again and gets 'second'. Other errors keep it, and so does a password error from Tar, whose
    // call never asked.
    const Case cases[] = {
        {"the second archive gets the first one's", {{&kUnZip, true, 0}, {&kSevenZip, true, 0}}, 1,
         {QStringLiteral("first"), QStringLiteral("first")}},
        {"a wrong password is forgotten", {{&kUnZip, true, ARCHIVER_ERROR_PASSWORD}, {&kSevenZip, true, 0}}, 2,
         {QStringLiteral("first"), QStringLiteral("second")}},
        {"another failure keeps it", {{&kUnZip, true, ARCHIVER_ERROR_FILE_CRC}, {&kSevenZip, true, 0}}, 1,
         {QStringLiteral("first"), QStringLiteral("first")}},
        {"a password failure of a call that was not offered it keeps it",
         {{&kUnZip, true, 0}, {&kTarCall, false, ARCHIVER_ERROR_PASSWORD}, {&kSevenZip, true, 0}}, 1,
         {QStringLiteral("first"), QStringLiteral("first")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostTest h;
        h.t.hostUi.passwords = {QStringLiteral("first"), QStringLiteral("second")};
        // All answers are scripted first, then the calls run in the same order.
        for (const Step &step : c.steps) {
            if (step.asksPassword)
                h.recorder.callback(step.call->function, QStringLiteral("password"),
                                    {step.call->archive, QStringLiteral("entry.txt")});
            h.recorder.result(step.call->function, step.result);
        }
        for (const Step &step : c.steps)
            EXPECT_EQ(h.run(*step.call), step.result);

        EXPECT_EQ(h.t.hostUi.passwordRequests.size(), c.dialogs);
        QStringList given;
        for (const RecordedCall &call : h.recorder.calls(QStringLiteral("callback"))) {
            // Every asking callback received a password, whether typed or remembered.
            EXPECT_EQ(call.field(QStringLiteral("answer")), QStringLiteral("0"));
            given.append(call.field(QStringLiteral("password")));
        }
        EXPECT_EQ(given, c.given);
    }
}

TEST(ModuleHost, DeclinedOrTooLongPasswordIsNotGiven)
{
    struct Case {
        const char *name;
        QStringList typed;     // what the user gives, one per dialog
        QString bufferSize;    // of the module
        bool given;
        QString received;      // what the module's buffer holds afterwards
    };
    // A buffer of n bytes must hold the UTF-8 text plus its end mark.
    const QString kana = QStringLiteral("パスワード");  // 15 bytes in UTF-8
    // '1234567' is 7 bytes plus the mark, 8 in all, and fits in 8, while '12345678' needs 9. The
    // kana need 16, so a buffer of 16 fits and 15 does not. A buffer of 8 would cut the kana
    // inside a character, and that is refused rather than cut. A cancelled dialog and an empty
    // password are refused too, and the module's buffer stays empty.
    const Case cases[] = {
        {"cancelled", {}, QStringLiteral("256"), false, QString()},
        {"an empty password", {QString()}, QStringLiteral("256"), false, QString()},
        {"fits with its end mark", {QStringLiteral("1234567")}, QStringLiteral("8"), true, QStringLiteral("1234567")},
        {"one byte too long", {QStringLiteral("12345678")}, QStringLiteral("8"), false, QString()},
        {"multi-byte text that fits", {kana}, QStringLiteral("16"), true, kana},
        {"multi-byte text one byte too long", {kana}, QStringLiteral("15"), false, QString()},
        {"multi-byte text cut in a character", {kana}, QStringLiteral("8"), false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostTest h;
        h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("password"),
                            {kZip, QStringLiteral("a.txt"), c.bufferSize});
        h.t.hostUi.passwords = c.typed;

        EXPECT_EQ(h.run(kUnZip), 0);

        EXPECT_EQ(h.t.hostUi.passwordRequests.size(), 1);
        const QList<RecordedCall> callbacks = h.recorder.calls(QStringLiteral("callback"));
        ASSERT_EQ(callbacks.size(), 1);
        // The call still returns 0. A refusal shows only as a non-zero answer.
        EXPECT_EQ(callbacks[0].field(QStringLiteral("answer")) == QStringLiteral("0"), c.given);
        EXPECT_EQ(callbacks[0].field(QStringLiteral("password")), c.received);
    }
}

TEST(ModuleHost, DeclinedPasswordIsAskedForAgainByTheNextArchive)
{
    HostTest h;
    h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("password"), {kZip, QStringLiteral("a.txt")});
    h.recorder.callback(QStringLiteral("SevenZip"), QStringLiteral("password"), {k7z, QStringLiteral("b.txt")});
    // The empty first answer declines and is not remembered, so the 7z archive asks again and gets
    // 'late'.
    h.t.hostUi.passwords = {QString(), QStringLiteral("late")};
    EXPECT_EQ(h.run(kUnZip), 0);
    EXPECT_EQ(h.run(kSevenZip), 0);
    EXPECT_EQ(h.t.hostUi.passwordRequests.size(), 2);
    EXPECT_NE(h.answers().value(0), QStringLiteral("0"));
    EXPECT_EQ(h.answers().value(1), QStringLiteral("0"));
    EXPECT_EQ(h.recorder.calls(QStringLiteral("callback")).value(1).field(QStringLiteral("password")),
              QStringLiteral("late"));
}

// ---------------------------------------------------------------------------
// Overwriting

TEST(ModuleHost, WhatAModulePassedOverIsToldInOneBoxAtTheEnd)
{
    HostTest h;
    // The callback table is called directly with its context between beginCall and endCall, rather
    // than through a module.
    const ArchiverHostCallbacks *table = h.t.host.callbacks();
    ASSERT_NE(table->warning, nullptr);
    h.t.host.beginCall(texts::kTitleExtract, kZip, kOwner);
    for (int i = 0; i < 12; ++i)
        table->warning(table->context, kOwner, QStringLiteral("/data/fifo%1").arg(i).toUtf8().constData(), "飛ばしました。");
    EXPECT_TRUE(h.t.prompts.shown.isEmpty());  // nothing while the call runs
    h.t.host.endCall(0);
    ASSERT_EQ(h.t.prompts.shown.size(), 1);
    const QStringList lines = h.t.prompts.shown[0].text.split(QStringLiteral("\r\n"));
    // Twelve warnings give ten quoted lines plus one line counting the other two, 11 lines in all.
    // They are shown only at endCall, under the call's title.
    EXPECT_EQ(lines.size(), 11);
    EXPECT_EQ(lines.first(), QStringLiteral("\"/data/fifo0\" 飛ばしました。"));
    EXPECT_EQ(lines.last(), QStringLiteral("ほか 2 件"));
    EXPECT_EQ(h.t.prompts.shown[0].title, texts::kTitleExtract);
    // The next call starts with none.
    h.t.host.beginCall(texts::kTitleExtract, kZip, kOwner);
    h.t.host.endCall(0);
    // An empty call shows no box, so the earlier warnings were cleared.
    EXPECT_EQ(h.t.prompts.shown.size(), 1);
}

TEST(ModuleHost, OverwriteQuestionHasFiveAnswers)
{
    struct Case {
        const char *name;
        std::function<void(FakePrompts &)> answer;
        int32_t given;   // what the module receives
        int32_t result;  // of the call
    };
    // Makes an answer script that presses the button at the given index.
    const auto button = [](int index) { return [index](FakePrompts &p) { p.answerButton(index); }; };
    // The five buttons map in order to yes, no, all, none and cancel, and Escape counts as cancel.
    // Only cancel ends the call with the user-cancel error; the others let it finish with 0.
    const Case cases[] = {
        {"yes", button(0), ARCHIVER_OVERWRITE_YES, 0},
        {"no", button(1), ARCHIVER_OVERWRITE_NO, 0},
        {"all", button(2), ARCHIVER_OVERWRITE_ALL, 0},
        {"none", button(3), ARCHIVER_OVERWRITE_NONE, 0},
        {"cancel", button(4), ARCHIVER_OVERWRITE_CANCEL, ARCHIVER_ERROR_USER_CANCEL},
        {"Esc", [](FakePrompts &p) { p.answerEscape(); }, ARCHIVER_OVERWRITE_CANCEL, ARCHIVER_ERROR_USER_CANCEL},
    };
    const QString path = QStringLiteral("/data/out/a/readme.txt");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostTest h;
        h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("overwrite"), {path});
        h.recorder.callback(QStringLiteral("UnZip"), QStringLiteral("progress"),
                            {QStringLiteral("readme.txt"), QStringLiteral("1"), QStringLiteral("1")});
        c.answer(h.t.prompts);

        EXPECT_EQ(h.run(kUnZip), c.result);

        ASSERT_EQ(h.t.prompts.shown.size(), 1);
        const MessagePrompt &box = h.t.prompts.shown[0];
        EXPECT_EQ(box.title, texts::kTitleExtract);
        EXPECT_EQ(box.text, QStringLiteral("\"/data/out/a/readme.txt\" は既に存在します。\r\n上書きしますか？"));
        EXPECT_EQ(FakePrompts::Captions(box),
                  (QStringList{QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"), QStringLiteral("すべて上書き(&A)"),
                               QStringLiteral("すべてｽｷｯﾌﾟ(&S)"), QStringLiteral("中止")}));
        // The default is 'No', index 1, and the box is owned by the window passed to run().
        EXPECT_EQ(box.defaultIndex, 1);
        EXPECT_EQ(box.icon, MessageIcon::Question);
        EXPECT_EQ(box.owner, kOwner);

        const QList<RecordedCall> callbacks = h.recorder.calls(QStringLiteral("callback"));
        ASSERT_FALSE(callbacks.isEmpty());
        EXPECT_EQ(callbacks[0].field(QStringLiteral("answer")), QString::number(c.given));
        // A cancel stops the module before its next report.
        EXPECT_EQ(callbacks.size(), c.given == ARCHIVER_OVERWRITE_CANCEL ? 1 : 2);
    }
}

}  // namespace
}  // namespace zb
