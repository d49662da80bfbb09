#pragma once
// Binding to one archiver module: a shared object that exports the common
// archiver API under one prefix. The object is loaded on the first call.
//
// A module that cannot be loaded, or that lacks the function called, gives
// calls that cannot be made. The main entry then answers no result at all
// (std::nullopt), so that each caller applies its own rule: a creation judges
// by the file on disk, everything else counts it as a failure. The other
// functions answer as the module would for something it cannot do: a check
// does not accept, GetFileCount is -1, a listing handle is null,
// FindFirst/FindNext answer "end" (so that no listing loops), and the password
// functions give no password.

#include <archiver_api.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace zb {

enum class ArchiverPrefix { Unlha, UnZip, Zip, Cab, Tar, Bga, Unrar, Yz1, SevenZip };

// "Unlha", "UnZip", "Zip", ... as the exported names begin.
QString PrefixName(ArchiverPrefix prefix);

class ArchiverModule {
public:
    ArchiverModule(ArchiverPrefix prefix, QString path);
    ~ArchiverModule();
    ArchiverModule(const ArchiverModule &) = delete;
    ArchiverModule &operator=(const ArchiverModule &) = delete;

    ArchiverPrefix prefix() const { return prefix_; }
    const QString &path() const { return path_; }
    // Loads the object when not done yet; false when it cannot be loaded.
    bool load();
    QString loadError() const { return loadError_; }

    // Registers the host callbacks with the module now and at every later load.
    void setHostCallbacks(const ArchiverHostCallbacks *callbacks);

    // The module's result, or std::nullopt when the call could not be made.
    std::optional<int32_t> run(void *owner, const QString &commandLine);
    // True when the module is loaded and exports the main entry.
    bool canRun();
    int32_t checkArchive(const QString &archivePath, int32_t mode);
    int32_t getArchiveType(const QString &archivePath);  // Tar and SevenZip
    uint16_t getVersion();
    int32_t setCursorMode(int32_t on);
    int32_t getFileCount(const QString &archivePath);  // -1: cannot be read or called
    void *openArchive(void *owner, const QString &archivePath, uint32_t mode);
    int32_t findFirst(void *handle, const QString &wildName, ArchiveEntryRecord *record);
    int32_t findNext(void *handle, ArchiveEntryRecord *record);
    uint32_t getArcOriginalSize(void *handle);
    uint32_t getArcCompressedSize(void *handle);
    // The 64-bit forms; false when the module has none or it failed.
    bool getArcOriginalSizeEx(void *handle, int64_t *size);
    bool getArcCompressedSizeEx(void *handle, int64_t *size);
    bool getEntrySizesEx(void *handle, int64_t *original, int64_t *compressed);
    int32_t closeArchive(void *handle);
    int32_t setDefaultPassword(void *handle, const QString &password);  // Yz1
    // Yz1: 0 and the password when the module returned one.
    int32_t getDefaultPassword(void *handle, QString *password);
    int32_t passwordDialog(void *owner, QString *password);               // Yz1

private:
    struct Functions;
    ArchiverPrefix prefix_;
    QString path_;
    void *library_ = nullptr;
    bool tried_ = false;
    QString loadError_;
    std::unique_ptr<Functions> fn_;
    const ArchiverHostCallbacks *callbacks_ = nullptr;
};

}  // namespace zb
