/*
 * Wraps a Module's calls as the program's entry points, switching the calling thread to a UTF-8
 * locale for each call and turning any escaping exception into the entry point's failure value.
 * Guard does this for the simple calls, while Run parses the command line, runs the module's
 * command and copies its summary into the caller's buffer. The listing calls forward to the
 * ListingRegistry in the module's state, and OpenArchive hands it a factory that refuses special
 * files and opens the module's entry reader, so each restart of a listing reopens the path through
 * the same checks.
 */
#include "common/Module.h"

#include "common/FileIo.h"
#include "common/Names.h"

#include <cstring>
#include <locale.h>
#include <new>

namespace zb::arc {

ModuleState::~ModuleState()
{
    // The locale is created lazily by the first guarded call, so a state that never ran any call
    // has none to free.
    if (utf8Locale != static_cast<locale_t>(nullptr))
        freelocale(utf8Locale);
}

namespace entry {
namespace {

// The calling thread runs with the module's UTF-8 locale while the module
// works, and gets its own locale back afterwards.
class Utf8Locale {
public:
    explicit Utf8Locale(ModuleState &state)
    {
        // Created once per module state and cached; every later call reuses it.
        if (state.utf8Locale == static_cast<locale_t>(nullptr))
            state.utf8Locale = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // When "C.UTF-8" cannot be created the call still runs, in the thread's current locale.
        if (state.utf8Locale != static_cast<locale_t>(nullptr)) {
            // uselocale changes only the calling thread's locale, and the previous one is restored
            // in the destructor even when the body throws.
            previous_ = uselocale(state.utf8Locale);
            active_ = true;
        }
    }
    ~Utf8Locale()
    {
        if (active_)
            uselocale(previous_);
    }
    Utf8Locale(const Utf8Locale &) = delete;
    Utf8Locale &operator=(const Utf8Locale &) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
    bool active_ = false;
};

template <typename R, typename F>
R Guard(Module &m, R failure, F &&body) noexcept
{
    try {
        Utf8Locale locale(m.state());
        return body();
    } catch (...) {
        return failure;
    }
}

std::string Text(const char *s)
{
    return s == nullptr ? std::string() : std::string(s);
}

}  // namespace

int32_t Run(Module &m, void *owner, const char *cmdLine, char *output, uint32_t outputSize)
{
    // Clearing the buffer first leaves an empty string when the call returns early with an error.
    if (output != nullptr && outputSize > 0)
        output[0] = '\0';
    // Stays ARCHIVER_ERROR_MEMORY only if something throws before a result is assigned.
    int32_t result = ARCHIVER_ERROR_MEMORY;
    try {
        Utf8Locale locale(m.state());
        CommandLine line;
        result = CommandLine::Parse(Text(cmdLine), &line);
        if (result != ARCHIVER_OK)
            return result;
        std::string summary;
        Command command;
        command.owner = owner;
        command.line = &line;
        command.callbacks = &m.state().callbacks;
        // A null output tells the module that no summary is wanted when the caller gave no buffer
        // or a size of 0.
        command.output = output != nullptr && outputSize > 0 ? &summary : nullptr;
        result = m.run(command);
        if (command.output != nullptr) {
            // The summary is cut at a UTF-8 boundary to outputSize - 1 bytes plus the NUL; an
            // outputSize of 1 yields only the terminator.
            const size_t n = Utf8PrefixLength(summary, outputSize - 1);
            std::memcpy(output, summary.data(), n);
            output[n] = '\0';
        }
    } catch (const std::bad_alloc &) {
        result = ARCHIVER_ERROR_MEMORY;
    } catch (...) {
        result = ARCHIVER_ERROR_NOT_SUPPORT;
    }
    return result;
}

// The calls given an archive path refuse a FIFO, a socket or a device before
// the module sees it (IsSpecialFile): no module could read one as an archive,
// and opening one could keep the call waiting for ever.

int32_t CheckArchive(Module &m, const char *path, int32_t mode)
{
    if (path == nullptr)
        return 0;
    return Guard<int32_t>(m, 0, [&] { return IsSpecialFile(path) ? 0 : m.checkArchive(path, mode); });
}

int32_t ArchiveType(Module &m, const char *path)
{
    if (path == nullptr)
        return 0;
    return Guard<int32_t>(m, 0, [&] { return IsSpecialFile(path) ? 0 : m.archiveType(path); });
}

uint16_t Version(Module &m)
{
    return m.version();
}

int32_t FileCount(Module &m, const char *path)
{
    if (path == nullptr)
        return -1;
    return Guard<int32_t>(m, -1, [&] {
        if (IsSpecialFile(path))
            return -1;
        int32_t error = ARCHIVER_OK;
        std::unique_ptr<EntryReader> reader = m.openEntries(path, &error);
        // A reader that failed to open is null here, and CountEntries answers -1 for it.
        return CountEntries(reader.get());
    });
}

void *OpenArchive(Module &m, void *, const char *path, uint32_t)
{
    if (path == nullptr)
        return nullptr;
    return Guard<void *>(m, nullptr, [&] {
        // Checked at every opening: a second FindFirst reads the path again.
        return m.state().listings.open(
            path,
            [&m](const std::string &p, int32_t *error) -> std::unique_ptr<EntryReader> {
                if (IsSpecialFile(p)) {
                    *error = ARCHIVER_ERROR_ARC_FILE_OPEN;
                    return nullptr;
                }
                return m.openEntries(p, error);
            },
            m.attributeStyle(), m.findOptions());
    });
}

int32_t FindFirst(Module &m, void *handle, const char *wildName, ArchiveEntryRecord *record)
{
    return Guard<int32_t>(m, ARCHIVER_ERROR_MEMORY,
                          [&] { return m.state().listings.findFirst(handle, wildName, record); });
}

int32_t FindNext(Module &m, void *handle, ArchiveEntryRecord *record)
{
    return Guard<int32_t>(m, ARCHIVER_ERROR_MEMORY,
                          [&] { return m.state().listings.findNext(handle, record); });
}

uint32_t ArcOriginalSize(Module &m, void *handle)
{
    return Guard<uint32_t>(m, 0, [&] {
        const std::optional<uint64_t> total = m.state().listings.originalTotal(handle);
        // 0 stands for both an unknown total and an empty one; a total above 32 bits is capped at
        // 0xFFFFFFFF.
        return !total ? 0u : *total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(*total);
    });
}

uint32_t ArcCompressedSize(Module &m, void *handle)
{
    return Guard<uint32_t>(m, 0, [&] {
        const std::optional<uint64_t> total = m.state().listings.compressedTotal(handle);
        return !total ? 0u : *total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(*total);
    });
}

int32_t ArcOriginalSizeEx(Module &m, void *handle, int64_t *size)
{
    return Guard<int32_t>(m, 0, [&] {
        const std::optional<uint64_t> total = m.state().listings.originalTotal(handle);
        // Answers 0 when the total is unknown or there is nowhere to store it, and 1 once *size is
        // written.
        if (!total || size == nullptr)
            return 0;
        *size = static_cast<int64_t>(*total);
        return 1;
    });
}

int32_t ArcCompressedSizeEx(Module &m, void *handle, int64_t *size)
{
    return Guard<int32_t>(m, 0, [&] {
        const std::optional<uint64_t> total = m.state().listings.compressedTotal(handle);
        if (!total || size == nullptr)
            return 0;
        *size = static_cast<int64_t>(*total);
        return 1;
    });
}

int32_t EntrySizesEx(Module &m, void *handle, int64_t *original, int64_t *compressed)
{
    // Answers 0 before any entry has been delivered on the handle and for an unknown handle.
    return Guard<int32_t>(m, 0, [&] { return m.state().listings.entrySizes(handle, original, compressed) ? 1 : 0; });
}

int32_t CloseArchive(Module &m, void *handle)
{
    return Guard<int32_t>(m, 0, [&] { return m.state().listings.close(handle); });
}

int32_t SetHostCallbacks(Module &m, const ArchiverHostCallbacks *callbacks)
{
    // Runs outside Guard: no locale switch, and an exception is not caught here.
    m.state().callbacks.set(callbacks);
    return 0;
}

}  // namespace entry
}  // namespace zb::arc
