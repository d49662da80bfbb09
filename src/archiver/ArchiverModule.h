#pragma once
// Binding to one archiver module: a shared object that exports the common
// archiver API under one prefix. The object is loaded on the first call.
//
// A module that cannot be loaded, or that lacks the function called, behaves
// as a call that cannot be made: the call answers 0 (for the main entry that
// is "success"; the callers then judge by the files on disk), a listing handle
// is null, and FindFirst/FindNext answer "end" so that no listing loops.

#include <archiver_api.h>

#include <QString>
#include <cstdint>
#include <memory>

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

    int32_t run(void *owner, const QString &commandLine);
    int32_t checkArchive(const QString &archivePath, int32_t mode);
    int32_t getArchiveType(const QString &archivePath);  // Tar and SevenZip
    uint16_t getVersion();
    int32_t setCursorMode(int32_t on);
    int32_t getFileCount(const QString &archivePath);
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
