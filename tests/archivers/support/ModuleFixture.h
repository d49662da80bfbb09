#pragma once
// The fixture every module's tests start from: a temporary folder, the module
// loaded through zb::ArchiverModule as the program loads it (its host
// callbacks unregistered after each test), its main entry, and list files
// and command-line paths written as the program writes them. A module's own
// fixture derives from it and adds only what is the module's: its command
// lines, and archives written by hand for the cases no tool would make.

#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zb::test::modules {

class ModuleTest : public ::testing::Test {
protected:
    ModuleTest(ArchiverPrefix prefix, const char *modulePath);

    void SetUp() override;
    void TearDown() override;

    int32_t run(const std::string &commandLine, void *owner = nullptr);

    // A response or list file in dir as the program writes it: each entry
    // quoted, CR LF before each and at the end.
    fs::path listFile(const std::vector<std::string> &entries, const std::string &name = "list.tmp");

    // "\"<archive>\" \"<folder>/\"" and, with a list, " \"@<list file>\"":
    // the paths of the commands that take an archive and a folder.
    std::string paths(const fs::path &archive, const fs::path &folder, const std::vector<std::string> *list,
                      const std::string &listName = "list.tmp");
    // "\"<archive>\" \"@<list file>\"": the paths of a deletion.
    std::string archiveAndList(const fs::path &archive, const std::vector<std::string> &entries,
                               const std::string &listName);

    int32_t check(const fs::path &archive, int32_t mode = 0);
    int32_t count(const fs::path &archive);

    TempDir dir;
    ArchiverModule module;
};

// The scene of one case of the rules for files already in the destination
// (the six uses): the destination made afresh with old copies of some files,
// and a scripted host that answers the overwrite questions, registered with
// the module while the scene lasts (none with callbacks off).
class ExistingFiles {
public:
    ExistingFiles(ArchiverModule &module, fs::path out, const std::map<std::string, std::string> &old,
                  std::deque<int32_t> answers, bool callbacks = true);
    ~ExistingFiles();
    ExistingFiles(const ExistingFiles &) = delete;
    ExistingFiles &operator=(const ExistingFiles &) = delete;

    ScriptedHost host;

private:
    ArchiverModule &module_;
};

// The six uses against a destination that holds old copies of a.txt (at the
// top) and b.txt (in sub/, or at the top for the flattened uses), with the
// archive holding new ones and c.txt besides. What each use does is the
// same for every module that extracts with folders and flattens; only its
// switches differ.
struct SixUse {
    const char *use;
    std::string switches;
    const std::vector<std::string> *list;  // the entries listed; nullptr: none
    std::deque<int32_t> answers;           // to the overwrite questions
    const char *a;                         // a.txt afterwards
    const char *bPath;                     // where b.txt lands
    const char *b;                         // its content afterwards
    size_t asked;
};

// A module's switches for them, each ending with a blank.
struct SixUseSwitches {
    std::string never;                 // A: never overwrite
    std::string ask;                   // B, D: ask
    std::string neverWithoutDialogs;   // C
    std::string flatAsk;               // E: flattened, ask
    std::string flatAlwaysWithoutDialogs;  // F
};

// Every use, extracted into out by extract(use) with a fresh ExistingFiles
// scene: the result ARCHIVER_OK, a.txt and b.txt and the questions asked as
// the use says, c.txt written only when nothing was listed, no partial files.
void RunSixUses(ArchiverModule &module, const fs::path &out, const SixUseSwitches &switches,
                const std::function<int32_t(const SixUse &)> &extract);

}  // namespace zb::test::modules
