/*
 * Locates the shared object that holds this code and looks for its companion files there alone.
 * OwnFolder feeds both ReadSfxStub, which reads a bare-named file from that folder, and
 * Companion::load, which opens the library once and lets the caller's callback bind and check it.
 * A refused library is closed again, so a later load() tries anew.
 */
#include "common/Companion.h"

#include "common/FileIo.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace zb::arc {

// dladdr on this very function names the object it was linked into. When realpath fails, the
// unresolved name is kept. A name with no slash gives ".", and one like "/x" gives "/".
std::string OwnFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    std::string path = info.dli_fname;
    if (char *real = realpath(path.c_str(), nullptr)) {
        path = real;
        free(real);
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool ReadSfxStub(std::vector<uint8_t> *stub, const std::string &name)
{
    stub->clear();
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    if (!ReadWholeFile(OwnFolder() + "/" + name, stub))
        return false;
    // Only a file beginning with "MZ" counts as a stub. A shorter file is refused, though its
    // bytes stay in *stub.
    return stub->size() >= 2 && (*stub)[0] == 'M' && (*stub)[1] == 'Z';
}

Companion::~Companion()
{
    if (handle_ != nullptr)
        dlclose(handle_);
}

Companion::Status Companion::load(const std::function<bool(const Companion &)> &bind)
{
    if (handle_ != nullptr)
        return Status::Loaded;
    const std::string folder = OwnFolder();
    // Avoids "//name" at the root. An empty folder is rejected next, with this path as the error.
    path_ = (folder == "/" ? "" : folder) + "/" + fileName_;
    if (folder.empty()) {
        error_ = path_;
        return Status::Missing;
    }
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char *e = dlerror();
        error_ = e != nullptr ? std::string(e) : path_;
        return Status::Missing;
    }
    if (!bind(*this)) {
        dlclose(handle_);
        handle_ = nullptr;
        error_ = path_;
        return Status::Mismatch;
    }
    return Status::Loaded;
}

}  // namespace zb::arc
