/*
 * Loads one archiver shared object lazily with dlopen and resolves each export, named as the
 * prefix plus a suffix, into a table of function pointers. Every wrapper calls load first, so the
 * object opens on the first call of any of them. A missing object or a missing export turns into a
 * fixed answer instead of a call. Host callbacks are remembered so that load can hand them over
 * and the destructor can withdraw them before the object is closed. Password answers pass through
 * a fixed, zeroed buffer and are decoded as UTF-8.
 */
#include "ArchiverModule.h"

#include <QFile>
#include <dlfcn.h>

namespace zb {

QString PrefixName(ArchiverPrefix prefix)
{
    switch (prefix) {
    case ArchiverPrefix::Unlha: return QStringLiteral("Unlha");
    case ArchiverPrefix::UnZip: return QStringLiteral("UnZip");
    case ArchiverPrefix::Zip: return QStringLiteral("Zip");
    case ArchiverPrefix::Cab: return QStringLiteral("Cab");
    case ArchiverPrefix::Tar: return QStringLiteral("Tar");
    case ArchiverPrefix::Bga: return QStringLiteral("Bga");
    case ArchiverPrefix::Unrar: return QStringLiteral("Unrar");
    case ArchiverPrefix::Yz1: return QStringLiteral("Yz1");
    case ArchiverPrefix::SevenZip: return QStringLiteral("SevenZip");
    }
    // Reached only for a value outside the enumerators; every looked-up name would then be just
    // its suffix.
    return {};
}

// Every pointer starts null and stays null when its export is absent; the wrappers test for that
// before calling.
struct ArchiverModule::Functions {
    int32_t (*main)(void *, const char *, char *, uint32_t) = nullptr;
    int32_t (*checkArchive)(const char *, int32_t) = nullptr;
    int32_t (*getArchiveType)(const char *) = nullptr;
    uint16_t (*getVersion)() = nullptr;
    int32_t (*setCursorMode)(int32_t) = nullptr;
    int32_t (*getFileCount)(const char *) = nullptr;
    void *(*openArchive)(void *, const char *, uint32_t) = nullptr;
    int32_t (*findFirst)(void *, const char *, ArchiveEntryRecord *) = nullptr;
    int32_t (*findNext)(void *, ArchiveEntryRecord *) = nullptr;
    uint32_t (*getArcOriginalSize)(void *) = nullptr;
    uint32_t (*getArcCompressedSize)(void *) = nullptr;
    int32_t (*getArcOriginalSizeEx)(void *, int64_t *) = nullptr;
    int32_t (*getArcCompressedSizeEx)(void *, int64_t *) = nullptr;
    int32_t (*getEntrySizesEx)(void *, int64_t *, int64_t *) = nullptr;
    int32_t (*closeArchive)(void *) = nullptr;
    int32_t (*setHostCallbacks)(const ArchiverHostCallbacks *) = nullptr;
    int32_t (*setDefaultPassword)(void *, const char *) = nullptr;
    int32_t (*getDefaultPassword)(void *, char *, uint32_t) = nullptr;
    int32_t (*passwordDialog)(void *, char *, uint32_t) = nullptr;
};

namespace {

template <typename F>
void resolve(void *library, const QString &name, F *&function)
{
    // dlsym gives null for a name the object lacks, so a missing export leaves its pointer null
    // rather than failing the load.
    function = reinterpret_cast<F *>(dlsym(library, name.toLatin1().constData()));
}

// Passwords and other fixed-size answers: enough for any password a user types.
constexpr uint32_t kPasswordBufferSize = 1024;

// What the password functions of a module that cannot be called answer: no
// password was given (0 would mean one was).
constexpr int32_t kNoPassword = -1;

// Calls a module function that fills a password buffer; 0 and the password
// when it returned one.
template <typename Call>
int32_t CallForPassword(QString *password, Call call)
{
    char buffer[kPasswordBufferSize] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so the text is terminated
    // even when the module fills all it was given.
    const int32_t result = call(buffer, kPasswordBufferSize - 1);
    // The password is written only on a 0 result; on any other result the caller's string is left
    // untouched.
    if (result == 0 && password != nullptr)
        *password = QString::fromUtf8(buffer, qstrnlen(buffer, sizeof buffer));
    return result;
}

}  // namespace

ArchiverModule::ArchiverModule(ArchiverPrefix prefix, QString path)
    : prefix_(prefix), path_(std::move(path)), fn_(std::make_unique<Functions>())
{
}

ArchiverModule::~ArchiverModule()
{
    if (library_ != nullptr) {
        // Callbacks are withdrawn before dlclose, and only when some were registered, so the
        // object keeps no pointer to them as it unloads.
        if (fn_->setHostCallbacks != nullptr && callbacks_ != nullptr)
            fn_->setHostCallbacks(nullptr);
        dlclose(library_);
    }
}

bool ArchiverModule::load()
{
    // tried_ makes a failed load final: later calls return false at once without reopening, and
    // loadError_ keeps the first reason.
    if (tried_)
        return library_ != nullptr;
    tried_ = true;
    if (path_.isEmpty()) {
        loadError_ = QStringLiteral("no module file");
        return false;
    }
    // RTLD_NOW resolves the object's symbols immediately, so a broken object fails here rather
    // than at some later call. RTLD_LOCAL keeps its exports from being used to resolve objects
    // loaded afterwards.
    library_ = dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char *error = dlerror();
        loadError_ = error != nullptr ? QString::fromLocal8Bit(error) : QStringLiteral("cannot load");
        return false;
    }
    const QString p = PrefixName(prefix_);
    resolve(library_, p, fn_->main);
    resolve(library_, p + QStringLiteral("CheckArchive"), fn_->checkArchive);
    resolve(library_, p + QStringLiteral("GetArchiveType"), fn_->getArchiveType);
    resolve(library_, p + QStringLiteral("GetVersion"), fn_->getVersion);
    resolve(library_, p + QStringLiteral("SetCursorMode"), fn_->setCursorMode);
    resolve(library_, p + QStringLiteral("GetFileCount"), fn_->getFileCount);
    resolve(library_, p + QStringLiteral("OpenArchive"), fn_->openArchive);
    resolve(library_, p + QStringLiteral("FindFirst"), fn_->findFirst);
    resolve(library_, p + QStringLiteral("FindNext"), fn_->findNext);
    resolve(library_, p + QStringLiteral("GetArcOriginalSize"), fn_->getArcOriginalSize);
    resolve(library_, p + QStringLiteral("GetArcCompressedSize"), fn_->getArcCompressedSize);
    resolve(library_, p + QStringLiteral("GetArcOriginalSizeEx"), fn_->getArcOriginalSizeEx);
    resolve(library_, p + QStringLiteral("GetArcCompressedSizeEx"), fn_->getArcCompressedSizeEx);
    resolve(library_, p + QStringLiteral("GetEntrySizesEx"), fn_->getEntrySizesEx);
    resolve(library_, p + QStringLiteral("CloseArchive"), fn_->closeArchive);
    resolve(library_, p + QStringLiteral("SetHostCallbacks"), fn_->setHostCallbacks);
    resolve(library_, p + QStringLiteral("SetDefaultPassword"), fn_->setDefaultPassword);
    resolve(library_, p + QStringLiteral("GetDefaultPassword"), fn_->getDefaultPassword);
    resolve(library_, p + QStringLiteral("PasswordDialog"), fn_->passwordDialog);
    // Callbacks set before the first load are registered here, once the export is known.
    if (callbacks_ != nullptr && fn_->setHostCallbacks != nullptr)
        fn_->setHostCallbacks(callbacks_);
    return true;
}

void ArchiverModule::setHostCallbacks(const ArchiverHostCallbacks *callbacks)
{
    callbacks_ = callbacks;
    // Before the object is loaded, only the pointer is stored; load passes it on later.
    if (library_ != nullptr && fn_->setHostCallbacks != nullptr)
        fn_->setHostCallbacks(callbacks_);
}

bool ArchiverModule::canRun()
{
    return load() && fn_->main != nullptr;
}

std::optional<int32_t> ArchiverModule::run(void *owner, const QString &commandLine)
{
    if (!canRun())
        return std::nullopt;
    // The UTF-8 bytes are held in a named array so the pointer stays valid through the call; no
    // output buffer is given.
    const QByteArray line = commandLine.toUtf8();
    return fn_->main(owner, line.constData(), nullptr, 0);
}

int32_t ArchiverModule::checkArchive(const QString &archivePath, int32_t mode)
{
    if (!load() || fn_->checkArchive == nullptr)
        return 0;
    // The temporary UTF-8 array lives until the end of this full expression, which covers the
    // call.
    return fn_->checkArchive(archivePath.toUtf8().constData(), mode);
}

int32_t ArchiverModule::getArchiveType(const QString &archivePath)
{
    if (!load() || fn_->getArchiveType == nullptr)
        return 0;
    return fn_->getArchiveType(archivePath.toUtf8().constData());
}

uint16_t ArchiverModule::getVersion()
{
    if (!load() || fn_->getVersion == nullptr)
        return 0;
    return fn_->getVersion();
}

int32_t ArchiverModule::setCursorMode(int32_t on)
{
    if (!load() || fn_->setCursorMode == nullptr)
        return 0;
    return fn_->setCursorMode(on);
}

int32_t ArchiverModule::getFileCount(const QString &archivePath)
{
    // -1 is also the answer for an archive that cannot be read, so callers treat an uncallable
    // module like an unreadable archive.
    if (!load() || fn_->getFileCount == nullptr)
        return -1;
    return fn_->getFileCount(archivePath.toUtf8().constData());
}

void *ArchiverModule::openArchive(void *owner, const QString &archivePath, uint32_t mode)
{
    if (!load() || fn_->openArchive == nullptr)
        return nullptr;
    return fn_->openArchive(owner, archivePath.toUtf8().constData(), mode);
}

int32_t ArchiverModule::findFirst(void *handle, const QString &wildName, ArchiveEntryRecord *record)
{
    // Answering the end marker makes a find loop stop at once instead of spinning on a module that
    // cannot be called.
    if (!load() || fn_->findFirst == nullptr)
        return ARCHIVER_FIND_END;
    return fn_->findFirst(handle, wildName.toUtf8().constData(), record);
}

int32_t ArchiverModule::findNext(void *handle, ArchiveEntryRecord *record)
{
    if (!load() || fn_->findNext == nullptr)
        return ARCHIVER_FIND_END;
    return fn_->findNext(handle, record);
}

uint32_t ArchiverModule::getArcOriginalSize(void *handle)
{
    if (!load() || fn_->getArcOriginalSize == nullptr)
        return 0;
    return fn_->getArcOriginalSize(handle);
}

uint32_t ArchiverModule::getArcCompressedSize(void *handle)
{
    if (!load() || fn_->getArcCompressedSize == nullptr)
        return 0;
    return fn_->getArcCompressedSize(handle);
}

bool ArchiverModule::getArcOriginalSizeEx(void *handle, int64_t *size)
{
    if (!load() || fn_->getArcOriginalSizeEx == nullptr)
        return false;
    // A nonzero result from the module counts as success.
    return fn_->getArcOriginalSizeEx(handle, size) != 0;
}

bool ArchiverModule::getArcCompressedSizeEx(void *handle, int64_t *size)
{
    if (!load() || fn_->getArcCompressedSizeEx == nullptr)
        return false;
    return fn_->getArcCompressedSizeEx(handle, size) != 0;
}

bool ArchiverModule::getEntrySizesEx(void *handle, int64_t *original, int64_t *compressed)
{
    if (!load() || fn_->getEntrySizesEx == nullptr)
        return false;
    return fn_->getEntrySizesEx(handle, original, compressed) != 0;
}

int32_t ArchiverModule::closeArchive(void *handle)
{
    // There is nothing to close when the object cannot be called; 0 is returned then.
    if (!load() || fn_->closeArchive == nullptr)
        return 0;
    return fn_->closeArchive(handle);
}

int32_t ArchiverModule::setDefaultPassword(void *handle, const QString &password)
{
    if (!load() || fn_->setDefaultPassword == nullptr)
        return 0;
    return fn_->setDefaultPassword(handle, password.toUtf8().constData());
}

int32_t ArchiverModule::getDefaultPassword(void *handle, QString *password)
{
    // This is the same answer as a module reporting no password, so callers need no separate check
    // for a missing export.
    if (!load() || fn_->getDefaultPassword == nullptr)
        return kNoPassword;
    // The lambda captures handle by reference; CallForPassword calls it at once, before this
    // function returns.
    return CallForPassword(password, [&](char *buffer, uint32_t size) {
        return fn_->getDefaultPassword(handle, buffer, size);
    });
}

int32_t ArchiverModule::passwordDialog(void *owner, QString *password)
{
    if (!load() || fn_->passwordDialog == nullptr)
        return kNoPassword;
    return CallForPassword(password, [&](char *buffer, uint32_t size) {
        return fn_->passwordDialog(owner, buffer, size);
    });
}

}  // namespace zb
