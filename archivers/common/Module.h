#pragma once
// One archiver module: a small C++ class behind the exported C functions of
// its prefix. ModuleExports.h turns a class derived from Module into the
// functions <Prefix>, <Prefix>CheckArchive, ... .
//
// The framework does around every call what every module needs:
//   - catches every exception at the C boundary (std::bad_alloc becomes
//     ARCHIVER_ERROR_MEMORY, anything else ARCHIVER_ERROR_NOT_SUPPORT);
//   - parses the command line (an unclosed quote is ARCHIVER_ERROR_COMMAND);
//   - runs the call with a UTF-8 locale for the calling thread, so that
//     libraries which convert names through the locale (libarchive) see UTF-8
//     whatever locale the program or a test set up;
//   - keeps the module's state (host callbacks, listing handles, and what
//     the module keeps of its own, such as a loaded engine) in one
//     ModuleState that belongs to the module object;
//   - answers the listing functions through the module's EntryReader.

#include "common/CommandLine.h"
#include "common/Host.h"
#include "common/Listing.h"

#include <cstdint>
#include <locale.h>
#include <memory>
#include <string>

namespace zb::arc {

// What a module keeps of its own between calls (a loaded engine, ...): a
// class derived from this one, made by Module::own<T>() on first use.
struct ModuleExtension {
    virtual ~ModuleExtension() = default;
};

// All the mutable state of one module.
struct ModuleState {
    // First, so that it goes last: listing handles may still use what it
    // holds (the archives of a loaded engine) when the state is destroyed.
    std::unique_ptr<ModuleExtension> own;
    HostCallbacks callbacks;
    ListingRegistry listings;
    // The UTF-8 locale calls run under, made on first use (making one costs
    // far more than a FindNext).
    locale_t utf8Locale = static_cast<locale_t>(nullptr);

    ModuleState() = default;
    ~ModuleState();
    ModuleState(const ModuleState &) = delete;
    ModuleState &operator=(const ModuleState &) = delete;
};

// What the main entry hands the module for one command.
struct Command {
    void *owner = nullptr;
    const CommandLine *line = nullptr;
    const HostCallbacks *callbacks = nullptr;
    std::string *output = nullptr;  // the summary text; copied out when the caller gave a buffer

    // A Host for this command with the given dialog permission and policy.
    Host host(bool dialogs, OverwritePolicy policy) const
    {
        return Host(*callbacks, owner, dialogs, policy);
    }
    void say(const std::string &line) const
    {
        if (output != nullptr) {
            output->append(line);
            output->push_back('\n');
        }
    }
};

class Module {
public:
    virtual ~Module() = default;

    virtual uint16_t version() const = 0;
    // Runs one command; ARCHIVER_OK or an ARCHIVER_ERROR_ value.
    virtual int32_t run(const Command &command) = 0;
    // Non-zero when path is an archive of the module's formats.
    virtual int32_t checkArchive(const std::string &path, int32_t mode) = 0;
    // A reader over the entries; nullptr (and *error set) when the archive
    // cannot be read.
    virtual std::unique_ptr<EntryReader> openEntries(const std::string &path, int32_t *error) = 0;
    // The type number of <Prefix>GetArchiveType (Tar, SevenZip); 0: unknown.
    virtual int32_t archiveType(const std::string &) { return 0; }
    // How listing records show attributes, and how FindFirst matches.
    virtual AttributeStyle attributeStyle() const { return AttributeStyle::Standard; }
    virtual PatternOptions findOptions() const { return PatternOptions{}; }

    ModuleState &state() { return state_; }

protected:
    // The module's own state (T derives from ModuleExtension), made on first
    // use and kept with the rest of the state. One type per module.
    template <typename T>
    T &own()
    {
        if (!state_.own)
            state_.own = std::make_unique<T>();
        return static_cast<T &>(*state_.own);
    }

private:
    ModuleState state_;
};

// The bodies of the exported functions; ModuleExports.h calls them.
namespace entry {
int32_t Run(Module &m, void *owner, const char *cmdLine, char *output, uint32_t outputSize);
int32_t CheckArchive(Module &m, const char *path, int32_t mode);
int32_t ArchiveType(Module &m, const char *path);
uint16_t Version(Module &m);
int32_t FileCount(Module &m, const char *path);
void *OpenArchive(Module &m, void *owner, const char *path, uint32_t mode);
int32_t FindFirst(Module &m, void *handle, const char *wildName, ArchiveEntryRecord *record);
int32_t FindNext(Module &m, void *handle, ArchiveEntryRecord *record);
uint32_t ArcOriginalSize(Module &m, void *handle);
uint32_t ArcCompressedSize(Module &m, void *handle);
int32_t ArcOriginalSizeEx(Module &m, void *handle, int64_t *size);
int32_t ArcCompressedSizeEx(Module &m, void *handle, int64_t *size);
int32_t EntrySizesEx(Module &m, void *handle, int64_t *original, int64_t *compressed);
int32_t CloseArchive(Module &m, void *handle);
int32_t SetHostCallbacks(Module &m, const ArchiverHostCallbacks *callbacks);
}  // namespace entry

}  // namespace zb::arc
