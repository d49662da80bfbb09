#pragma once
// Running a helper program (7zz) as a child, never through a shell, with no
// controlling terminal; its standard input, output and error are pipes,
// never the program's terminal. Whatever the child should read (a password)
// is put into its input pipe before it starts and the pipe is closed behind
// it, so nothing secret is ever on its command line or in its environment.
//
// The program is started by a keeper: a small process of our own, forked in
// a session (and process group) of its own, whose child the program is. The
// program dies with the keeper (PR_SET_PDEATHSIG), and the keeper watches
// the caller: should the caller die while the program runs (killed, crashed)
// the keeper kills the program, waits for it, removes the leftover the run
// was writing (ChildOptions::leftover) and ends. Nothing of a run outlives
// its caller.
//
// While the child runs, the caller's watch function is asked about ten times
// a second and whenever the child reports progress, whether anything moved
// or not; when it answers false the keeper and the program (the whole
// process group) are killed at once and the result says cancelled. Output is
// kept up to a bound: the last 64 KiB of each stream.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zb::sevenzip32 {

struct ChildProgress {
    int percent = -1;   // -1: not reported yet
    std::string item;   // the item 7zz named last, if any
    bool moved = false; // percent or item changed since the watch was asked last
};

struct ChildOptions {
    std::vector<std::string> argv;   // argv[0] is the program's path
    std::string workingFolder;       // empty: the caller's
    std::string input;               // what the child finds on its standard input
    std::function<bool(const ChildProgress &)> watch;  // false: kill the child
    // A file or folder the run writes into, removed by the keeper should the
    // caller die before the run ends (the caller removes it otherwise).
    std::string leftover;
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
