/*
 * Tests Host, which turns the host callback table into answers for overwrite prompts, progress
 * reports and password requests. Each test fills a HostCallbacks from Script::table() with set(),
 * then builds a Host from those callbacks, an owner, a dialogs flag and an overwrite policy.
 * Script counts the calls it receives, so the tests can tell which calls Host passed on and which
 * it answered alone.
 */
#include "common/Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

namespace zb::arc {
namespace {

struct Script {
    std::deque<int32_t> answers;
    int asked = 0;
    int progressCalls = 0;
    int cancelAt = -1;
    // Null makes Password return 1, a refusal; otherwise the text is copied into the buffer Host
    // supplies.
    const char *password = nullptr;

    static int32_t Overwrite(void *context, void *, const char *)
    {
        auto *s = static_cast<Script *>(context);
        ++s->asked;
        const int32_t a = s->answers.empty() ? ARCHIVER_OVERWRITE_NO : s->answers.front();
        if (!s->answers.empty())
            s->answers.pop_front();
        return a;
    }
    static int32_t Progress(void *context, void *, const char *, uint64_t, uint64_t)
    {
        auto *s = static_cast<Script *>(context);
        return s->progressCalls++ == s->cancelAt ? 1 : 0;
    }
    static int32_t Password(void *context, void *, const char *, const char *, char *buffer, uint32_t size)
    {
        auto *s = static_cast<Script *>(context);
        if (s->password == nullptr)
            return 1;
        std::strncpy(buffer, s->password, size);
        return 0;
    }
    // size covers the whole struct, so every slot is present; the last test shrinks it to hide
    // overwrite.
    ArchiverHostCallbacks table()
    {
        ArchiverHostCallbacks t{};
        t.size = sizeof t;
        t.context = this;
        t.progress = &Progress;
        t.password = &Password;
        t.overwrite = &Overwrite;
        return t;
    }
};

using D = OverwriteDecision;
// Only its address is used, as a non-null owner.
int owner = 0;

// Only Ask with a registered table, an owner and dialogs enabled reaches the host. Without any one
// of the three, the answer is Skip and Script is never asked. ALL and NONE are remembered, so
// three calls cost one prompt. An unknown answer such as 77 counts as Skip.
TEST(Host, OverwritePolicies)
{
    const struct {
        const char *name;
        OverwritePolicy policy;
        bool registered;
        bool dialogs;
        void *owner;
        std::vector<int32_t> answers;
        std::vector<D> expected;
        int asked;
    } cases[] = {
        {"never", OverwritePolicy::Never, true, true, &owner, {ARCHIVER_OVERWRITE_YES}, {D::Skip, D::Skip}, 0},
        {"always", OverwritePolicy::Always, true, true, &owner, {}, {D::Overwrite, D::Overwrite}, 0},
        {"ask yes no", OverwritePolicy::Ask, true, true, &owner, {ARCHIVER_OVERWRITE_YES, ARCHIVER_OVERWRITE_NO},
         {D::Overwrite, D::Skip}, 2},
        {"ask all sticks", OverwritePolicy::Ask, true, true, &owner, {ARCHIVER_OVERWRITE_ALL},
         {D::Overwrite, D::Overwrite, D::Overwrite}, 1},
        {"ask none sticks", OverwritePolicy::Ask, true, true, &owner, {ARCHIVER_OVERWRITE_NONE},
         {D::Skip, D::Skip, D::Skip}, 1},
        {"ask cancel", OverwritePolicy::Ask, true, true, &owner, {ARCHIVER_OVERWRITE_CANCEL}, {D::Cancel}, 1},
        {"ask without owner", OverwritePolicy::Ask, true, true, nullptr, {ARCHIVER_OVERWRITE_YES}, {D::Skip}, 0},
        {"ask without dialogs", OverwritePolicy::Ask, true, false, &owner, {ARCHIVER_OVERWRITE_YES}, {D::Skip}, 0},
        {"ask without a table", OverwritePolicy::Ask, false, true, &owner, {ARCHIVER_OVERWRITE_YES}, {D::Skip}, 0},
        {"odd answer", OverwritePolicy::Ask, true, true, &owner, {77}, {D::Skip}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.answers.assign(c.answers.begin(), c.answers.end());
        const ArchiverHostCallbacks table = script.table();
        HostCallbacks callbacks;
        callbacks.set(c.registered ? &table : nullptr);
        Host host(callbacks, c.owner, c.dialogs, c.policy);
        for (D expected : c.expected)
            EXPECT_EQ(host.overwrite("/x"), expected);
        EXPECT_EQ(script.asked, c.asked);
        // cancelled() is true only in the row whose last decision is Cancel.
        EXPECT_EQ(host.cancelled(), c.expected.back() == D::Cancel);
    }
}

// The first report for an entry is always passed on. Later reports for the same entry are held
// back while they move only a little: none of the 999 reports up to 999 KiB reach the host. b at 4
// MiB is passed on after b at 2 MiB. c is the fourth call, index 3, so it cancels.
TEST(Host, ProgressCancelsAndIsThinnedWithinAnEntry)
{
    Script script;
    script.cancelAt = 3;
    const ArchiverHostCallbacks table = script.table();
    HostCallbacks callbacks;
    callbacks.set(&table);
    // No owner, no dialogs and the Never policy show that progress depends on none of them.
    Host host(callbacks, nullptr, false, OverwritePolicy::Never);
    EXPECT_TRUE(host.progress("a", 0, 100 << 20));
    for (uint64_t done = 1; done < 1000; ++done)
        EXPECT_TRUE(host.progress("a", done * 1024, 100 << 20));  // less than a step: not passed on
    EXPECT_EQ(script.progressCalls, 1);
    EXPECT_TRUE(host.progress("b", 2 << 20, 100 << 20));  // a new entry always is
    EXPECT_TRUE(host.progress("b", 4 << 20, 100 << 20));
    EXPECT_FALSE(host.progress("c", 5 << 20, 100 << 20));  // the fourth call cancels
    EXPECT_TRUE(host.cancelled());
    // Once cancelled, progress returns false without calling the host again, so the count stays at
    // four.
    EXPECT_FALSE(host.progress("d", 6 << 20, 100 << 20));
    EXPECT_EQ(script.progressCalls, 4);
}

// A default Host has no callbacks: progress always continues, no password is given, and overwrite
// skips.
TEST(Host, NonInteractiveDefaults)
{
    Host host;
    EXPECT_TRUE(host.progress("a", 1, 2));
    EXPECT_FALSE(host.password("a.zip", "x").has_value());
    EXPECT_EQ(host.overwrite("/x"), D::Skip);
    EXPECT_FALSE(host.cancelled());
}

// A password is asked for only when dialogs are on, and the UTF-8 text comes back unchanged; a
// host that refuses gives no value.
TEST(Host, PasswordsOnlyWithDialogs)
{
    Script script;
    script.password = "秘密";
    const ArchiverHostCallbacks table = script.table();
    HostCallbacks callbacks;
    callbacks.set(&table);
    EXPECT_EQ(Host(callbacks, nullptr, true, OverwritePolicy::Never).password("a", "b"), "秘密");
    EXPECT_FALSE(Host(callbacks, nullptr, false, OverwritePolicy::Never).password("a", "b").has_value());
    script.password = nullptr;
    EXPECT_FALSE(Host(callbacks, nullptr, true, OverwritePolicy::Never).password("a", "b").has_value());
}

TEST(Host, AShorterTableLacksTheLaterFunctions)
{
    Script script;
    script.answers = {ARCHIVER_OVERWRITE_YES};
    ArchiverHostCallbacks table = script.table();
    // A size ending where overwrite begins marks that slot absent. Host then skips without asking,
    // while progress, earlier in the table, still reaches Script.
    table.size = offsetof(ArchiverHostCallbacks, overwrite);  // an older caller without "overwrite"
    HostCallbacks callbacks;
    callbacks.set(&table);
    Host host(callbacks, &owner, true, OverwritePolicy::Ask);
    EXPECT_EQ(host.overwrite("/x"), D::Skip);
    EXPECT_EQ(script.asked, 0);
    EXPECT_TRUE(host.progress("a", 0, 1));
    EXPECT_EQ(script.progressCalls, 1);
    // Passing null clears the registration.
    callbacks.set(nullptr);
    EXPECT_FALSE(callbacks.registered);
}

}  // namespace
}  // namespace zb::arc
