/*
 * Each test loads the module in SetUp and clears its host callbacks in TearDown, and the helpers
 * between them write CR LF list files into the test's temporary folder and build the quoted path
 * arguments that run() passes to the module's main entry. ExistingFiles resets a destination
 * folder and registers a ScriptedHost with the module for its own lifetime. RunSixUses builds one
 * such scene per use in turn, calls the caller's extract, and checks the files, questions and
 * leftovers each use leaves.
 */
#include "ModuleFixture.h"

#include <QString>
#include <climits>

namespace zb::test::modules {

ModuleTest::ModuleTest(ArchiverPrefix prefix, const char *modulePath)
    : module(prefix, QString::fromUtf8(modulePath))
{
}

void ModuleTest::SetUp()
{
    ASSERT_TRUE(module.load()) << module.loadError().toStdString();
}

void ModuleTest::TearDown()
{
    module.setHostCallbacks(nullptr);
}

int32_t ModuleTest::run(const std::string &commandLine, void *owner)
{
    // A module that cannot be called fails the test's expectation of any result.
    return module.run(owner, QString::fromStdString(commandLine)).value_or(INT32_MIN);
}

fs::path ModuleTest::listFile(const std::vector<std::string> &entries, const std::string &name)
{
    // Entries {"a.txt", "sub/b.txt"} give "\r\n\"a.txt\"\r\n\"sub/b.txt\"\r\n"; no entries give
    // just "\r\n".
    std::string text;
    for (const std::string &e : entries)
        text += "\r\n\"" + e + "\"";
    text += "\r\n";
    // The file lands in dir under a fixed default name, so a second list written in the same test
    // with the same name replaces the first.
    const fs::path path = dir / name;
    WriteFile(path, text);
    return path;
}

std::string ModuleTest::paths(const fs::path &archive, const fs::path &folder, const std::vector<std::string> *list,
                              const std::string &listName)
{
    std::string line = Quoted(archive) + " " + QuotedFolder(folder);
    // Without a list the line carries only the archive and the folder, so the module acts on every
    // entry.
    if (list != nullptr)
        line += " \"@" + listFile(*list, listName).string() + "\"";
    return line;
}

std::string ModuleTest::archiveAndList(const fs::path &archive, const std::vector<std::string> &entries,
                                       const std::string &listName)
{
    return Quoted(archive) + " \"@" + listFile(entries, listName).string() + "\"";
}

int32_t ModuleTest::check(const fs::path &archive, int32_t mode)
{
    return module.checkArchive(QString::fromStdString(archive.string()), mode);
}

int32_t ModuleTest::count(const fs::path &archive)
{
    return module.getFileCount(QString::fromStdString(archive.string()));
}

ExistingFiles::ExistingFiles(ArchiverModule &module, fs::path out, const std::map<std::string, std::string> &old,
                             std::deque<int32_t> answers, bool callbacks)
    : module_(module)
{
    // Removing the whole destination first keeps files from the previous scene from counting in
    // this one.
    fs::remove_all(out);
    for (const auto &[name, content] : old)
        WriteFile(out / name, content);
    host.overwriteAnswers = std::move(answers);
    // With callbacks off the answers are still stored but the module gets no host, so nothing is
    // asked or recorded.
    module_.setHostCallbacks(callbacks ? host.table() : nullptr);
}

ExistingFiles::~ExistingFiles()
{
    module_.setHostCallbacks(nullptr);
}

void RunSixUses(ArchiverModule &module, const fs::path &out, const SixUseSwitches &switches,
                const std::function<int32_t(const SixUse &)> &extract)
{
    // These lists are static because each SixUse keeps only a pointer to its list.
    static const std::vector<std::string> both = {"sub/b.txt", "a.txt"};
    static const std::vector<std::string> one = {"sub/b.txt"};
    // The answers are popped in order, so "ask, no then yes" expecting old a.txt and new b.txt
    // assumes the question about a.txt comes first. In F only sub/b.txt is listed and flattened to
    // b.txt, so no question is asked and the NO answer is never used.
    const SixUse uses[] = {
        {"A: never overwrite", switches.never, nullptr, {ARCHIVER_OVERWRITE_YES}, "old-a", "sub/b.txt", "old-b", 0},
        {"B: ask, yes", switches.ask, nullptr, {ARCHIVER_OVERWRITE_YES, ARCHIVER_OVERWRITE_YES}, "new-a", "sub/b.txt",
         "new-b", 2},
        {"B: ask, no then yes", switches.ask, nullptr, {ARCHIVER_OVERWRITE_NO, ARCHIVER_OVERWRITE_YES}, "old-a",
         "sub/b.txt", "new-b", 2},
        {"C: skip, no dialogs", switches.neverWithoutDialogs, nullptr, {ARCHIVER_OVERWRITE_YES}, "old-a", "sub/b.txt",
         "old-b", 0},
        {"D: listed, ask, all", switches.ask, &both, {ARCHIVER_OVERWRITE_ALL}, "new-a", "sub/b.txt", "new-b", 1},
        {"E: flattened, ask, none", switches.flatAsk, &both, {ARCHIVER_OVERWRITE_NONE}, "old-a", "b.txt", "old-b", 1},
        {"F: flattened, overwrite, no dialogs", switches.flatAlwaysWithoutDialogs, &one, {ARCHIVER_OVERWRITE_NO},
         "old-a", "b.txt", "new-b", 0},
    };
    for (const SixUse &use : uses) {
        SCOPED_TRACE(use.use);
        // bPath is b.txt at the top for the flattened uses, so the old copy sits exactly where the
        // new one would land.
        ExistingFiles scene(module, out, {{"a.txt", "old-a"}, {use.bPath, "old-b"}}, use.answers);
        EXPECT_EQ(extract(use), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(out / "a.txt"), use.a);
        EXPECT_EQ(ReadFile(out / use.bPath), use.b);
        EXPECT_EQ(scene.host.overwriteAsked.size(), use.asked);
        // Only what was listed is extracted.
        EXPECT_EQ(fs::exists(out / "c.txt"), use.list == nullptr);
        // Leftovers looks one level deep only, so sub/ is checked on its own.
        EXPECT_TRUE(Leftovers(out).empty());
        EXPECT_TRUE(Leftovers(out / "sub").empty());
    }
}

}  // namespace zb::test::modules
