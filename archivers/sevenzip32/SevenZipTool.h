#pragma once
// The 7-Zip program 7zz as this module uses it: where it is, its version,
// the switches every run gets, what its exit codes and messages mean, and
// the private folders and list files a run works with.

#include "common/Module.h"
#include "sevenzip32/ChildProcess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zb::sevenzip32 {

// 7zz on PATH; std::nullopt when it is not installed.
std::optional<std::string> ToolPath();
// "7-Zip (z) 26.02 ..." -> 2602; 0 when 7zz is missing or says no version.
uint16_t ToolVersion();
uint16_t ParseToolVersion(const std::string &banner);

// The switches of every run: UTF-8 on the console and in list files, plain
// messages on standard output with the progress line, errors on standard
// error, yes to every question (a run never waits for an answer).
void AddCommonSwitches(std::vector<std::string> *argv);

enum class ToolJob { Update, Extract };
// The archiver result of a finished run.
int32_t ToolResult(const ChildResult &result, ToolJob job);
// What the run said, for the command's summary.
void Summarize(const arc::Command &command, const ChildResult &result);

// A folder only this user can enter, made inside a given folder (so that
// its files can be renamed into that folder's file system), removed with
// everything in it when the object goes. Its name holds ".zbtmp-", so a
// folder left behind by a crash is recognisable.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // ARCHIVER_OK or ARCHIVER_ERROR_CANNOT_WRITE.
    int32_t create(const std::string &inFolder, const std::string &label);
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One name a line, UTF-8. false when it cannot be written.
bool WriteListFile(const std::string &path, const std::vector<std::string> &names);

// Whether a name can go into a list file (valid UTF-8, no line break);
// other names are given to 7zz as arguments.
bool ListableName(const std::string &name);

std::string AbsolutePath(const std::string &path);

// Removes a tree without following symbolic links.
void RemoveTree(const std::string &path);

}  // namespace zb::sevenzip32
