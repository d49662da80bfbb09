#pragma once
// Running a helper program (7zz) as a child: started directly (posix_spawn,
// never a shell) in a session of its own, so it has no controlling terminal;
// its standard input, output and error are pipes, never the program's
// terminal. Whatever the child should read (a password) is put into its
// input pipe before it starts and the pipe is closed behind it, so nothing
// secret is ever on its command line or in its environment.
//
// While the child runs, the caller's watch function is asked about ten times
// a second and whenever the child reports progress; when it answers false the
// child (its whole process group) is killed at once and the result says
// cancelled. Output is kept up to a bound: the last 64 KiB of each stream.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zb::sevenzip32 {

struct ChildProgress {
    int percent = -1;   // -1: not reported yet
    std::string item;   // the item 7zz named last, if any
};

struct ChildOptions {
    std::vector<std::string> argv;   // argv[0] is the program's path
    std::string workingFolder;       // empty: the caller's
    std::string input;               // what the child finds on its standard input
    std::function<bool(const ChildProgress &)> watch;  // false: kill the child
};

struct ChildResult {
    bool started = false;
    bool cancelled = false;   // killed because watch answered false
    bool exited = false;
    int exitCode = -1;        // when exited
    std::string output;       // standard output as a terminal would show it (bounded)
    std::string errors;       // standard error (bounded)
};

ChildResult RunChild(const ChildOptions &options);

// The full path of an executable named name on PATH (the default search
// path when PATH is not set); std::nullopt when there is none.
std::optional<std::string> FindOnPath(const std::string &name);

}  // namespace zb::sevenzip32
