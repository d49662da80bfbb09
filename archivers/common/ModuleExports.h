/*
 * Generates the extern "C" entry points of one archiver prefix. Each one is a thin forwarder: it
 * passes the module singleton and the raw C arguments to the matching zb::arc::entry function,
 * which does the exception catching, command-line parsing and locale handling.
 * ZB_ARCHIVER_INSTANCE supplies the singleton accessor, and ZB_ARCHIVER_EXPORTS expands it before
 * the fixed set of functions. ZB_ARCHIVER_EXPORT_TYPE adds GetArchiveType and calls the accessor
 * that ZB_ARCHIVER_EXPORTS defined, so it must be expanded after it, in the same source file.
 * Every exported function of a prefix reaches the same instance, so callbacks set by
 * SetHostCallbacks and handles returned by OpenArchive are seen by the later calls.
 */
#pragma once
// Defines the exported C functions of one prefix over a module class.
//
//   class TarModule : public zb::arc::Module { ... };
//   ZB_ARCHIVER_EXPORTS(Tar, TarModule)
//   ZB_ARCHIVER_EXPORT_TYPE(Tar, TarModule)      // TarGetArchiveType
//
// The module object is made on first use and lives as long as the shared
// object; it owns the module's whole state.

#include "common/Module.h"

#include <archiver_api.h>

// The accessor holds the module as a function-local static. The language builds it on the first
// call, with thread-safe initialisation, so no module is constructed while the library loads. It
// is destroyed at exit, in reverse order of construction, together with its ModuleState. The
// anonymous namespace gives the accessor internal linkage, so it is not exported beside the C
// functions. The P## prefix keeps the accessors of two prefixes apart when one source file holds
// both.
#define ZB_ARCHIVER_INSTANCE(P, ModuleClass)                                                   \
    namespace {                                                                                \
    ::zb::arc::Module &P##ModuleInstance()                                                     \
    {                                                                                          \
        static ModuleClass instance;                                                           \
        return instance;                                                                       \
    }                                                                                          \
    }

// Every function name is the prefix joined to a fixed suffix, except the command entry, which is
// the bare prefix: for Tar it is Tar(owner, cmdLine, output, outputSize). SetCursorMode ignores
// its argument and returns 0 without reaching the module. The block defines both the accessor and
// the functions. Expand it once per prefix at namespace scope, because a second expansion with the
// same P would define every name twice. The extern "C" block keeps the names unmangled, so the
// host can look them up by their plain text.
#define ZB_ARCHIVER_EXPORTS(P, ModuleClass)                                                    \
    ZB_ARCHIVER_INSTANCE(P, ModuleClass)                                                       \
    extern "C" {                                                                               \
    int32_t P(void *owner, const char *cmdLine, char *output, uint32_t outputSize)             \
    {                                                                                          \
        return ::zb::arc::entry::Run(P##ModuleInstance(), owner, cmdLine, output, outputSize); \
    }                                                                                          \
    int32_t P##CheckArchive(const char *path, int32_t mode)                                    \
    {                                                                                          \
        return ::zb::arc::entry::CheckArchive(P##ModuleInstance(), path, mode);                \
    }                                                                                          \
    uint16_t P##GetVersion(void) { return ::zb::arc::entry::Version(P##ModuleInstance()); }   \
    int32_t P##SetCursorMode(int32_t) { return 0; }                                            \
    int32_t P##GetFileCount(const char *path)                                                  \
    {                                                                                          \
        return ::zb::arc::entry::FileCount(P##ModuleInstance(), path);                         \
    }                                                                                          \
    void *P##OpenArchive(void *owner, const char *path, uint32_t mode)                         \
    {                                                                                          \
        return ::zb::arc::entry::OpenArchive(P##ModuleInstance(), owner, path, mode);          \
    }                                                                                          \
    int32_t P##FindFirst(void *handle, const char *wildName, ArchiveEntryRecord *record)       \
    {                                                                                          \
        return ::zb::arc::entry::FindFirst(P##ModuleInstance(), handle, wildName, record);     \
    }                                                                                          \
    int32_t P##FindNext(void *handle, ArchiveEntryRecord *record)                              \
    {                                                                                          \
        return ::zb::arc::entry::FindNext(P##ModuleInstance(), handle, record);                \
    }                                                                                          \
    uint32_t P##GetArcOriginalSize(void *handle)                                               \
    {                                                                                          \
        return ::zb::arc::entry::ArcOriginalSize(P##ModuleInstance(), handle);                 \
    }                                                                                          \
    uint32_t P##GetArcCompressedSize(void *handle)                                             \
    {                                                                                          \
        return ::zb::arc::entry::ArcCompressedSize(P##ModuleInstance(), handle);               \
    }                                                                                          \
    int32_t P##GetArcOriginalSizeEx(void *handle, int64_t *size)                               \
    {                                                                                          \
        return ::zb::arc::entry::ArcOriginalSizeEx(P##ModuleInstance(), handle, size);         \
    }                                                                                          \
    int32_t P##GetArcCompressedSizeEx(void *handle, int64_t *size)                             \
    {                                                                                          \
        return ::zb::arc::entry::ArcCompressedSizeEx(P##ModuleInstance(), handle, size);       \
    }                                                                                          \
    int32_t P##GetEntrySizesEx(void *handle, int64_t *original, int64_t *compressed)           \
    {                                                                                          \
        return ::zb::arc::entry::EntrySizesEx(P##ModuleInstance(), handle, original, compressed); \
    }                                                                                          \
    int32_t P##CloseArchive(void *handle)                                                      \
    {                                                                                          \
        return ::zb::arc::entry::CloseArchive(P##ModuleInstance(), handle);                    \
    }                                                                                          \
    int32_t P##SetHostCallbacks(const ArchiverHostCallbacks *callbacks)                        \
    {                                                                                          \
        return ::zb::arc::entry::SetHostCallbacks(P##ModuleInstance(), callbacks);             \
    }                                                                                          \
    }

// <Prefix>GetArchiveType, for the modules that have one (Tar, SevenZip).
#define ZB_ARCHIVER_EXPORT_TYPE(P)                                                             \
    extern "C" int32_t P##GetArchiveType(const char *path)                                     \
    {                                                                                          \
        return ::zb::arc::entry::ArchiveType(P##ModuleInstance(), path);                       \
    }
