#pragma once
// The functions of the RAR engine (unrar.dll) as Unrar32 calls them: a table
// filled from the engine loaded beside the module, or from anything else that
// implements unrar/UnrarEngine.h (the tests' scripted engine).

#include "unrar/UnrarEngine.h"

#include <archiver_api.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zb::unrar32 {

struct EngineApi {
    uint32_t (*interfaceVersion)(void) = nullptr;
    uint16_t (*version)(void) = nullptr;
    int32_t (*identify)(const char *path, int32_t thorough) = nullptr;
    int32_t (*open)(const char *path, UnrarEngineArchive **archive) = nullptr;
    int32_t (*next)(UnrarEngineArchive *archive, UnrarEngineEntry *entry) = nullptr;
    int32_t (*read)(UnrarEngineArchive *archive, const void **data, size_t *size, int64_t *offset) = nullptr;
    uint64_t (*consumed)(UnrarEngineArchive *archive) = nullptr;
    uint64_t (*total)(UnrarEngineArchive *archive) = nullptr;
    int32_t (*volumeCount)(UnrarEngineArchive *archive) = nullptr;
    void (*close)(UnrarEngineArchive *archive) = nullptr;
};

// One open archive of the engine, closed with the object.
class EngineArchive {
public:
    EngineArchive(const EngineApi &api, UnrarEngineArchive *archive) : api_(api), archive_(archive) {}
    ~EngineArchive()
    {
        if (archive_ != nullptr)
            api_.close(archive_);
    }
    EngineArchive(const EngineArchive &) = delete;
    EngineArchive &operator=(const EngineArchive &) = delete;

    // ARCHIVER_OK and *out set, or the engine's error.
    static int32_t Open(const EngineApi &api, const std::string &path, std::unique_ptr<EngineArchive> *out)
    {
        UnrarEngineArchive *archive = nullptr;
        const int32_t r = api.open(path.c_str(), &archive);
        if (r != ARCHIVER_OK || archive == nullptr)
            return r != ARCHIVER_OK ? r : ARCHIVER_ERROR_ARC_FILE_OPEN;
        *out = std::make_unique<EngineArchive>(api, archive);
        return ARCHIVER_OK;
    }

    int32_t next(UnrarEngineEntry *entry) { return api_.next(archive_, entry); }
    int32_t read(const void **data, size_t *size, int64_t *offset) { return api_.read(archive_, data, size, offset); }
    uint64_t consumed() { return api_.consumed(archive_); }
    uint64_t total() { return api_.total(archive_); }

private:
    const EngineApi &api_;
    UnrarEngineArchive *archive_;
};

}  // namespace zb::unrar32
