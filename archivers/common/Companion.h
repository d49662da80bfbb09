#pragma once
// A companion library: the engine half that a module loads at run time
// (Unrar32's unrar.dll, Zip32j's Zip32.dll).
//
// It is looked for in one place only, the folder of the module's own file
// (found with dladdr on a function of this code, which is linked into the
// module; symbolic links resolved), so that a module always pairs with its
// own engine. The module binds the engine's functions and checks its
// interface number in the callback it passes to load(); a companion that is
// missing, or that the callback refuses, is closed again and looked for anew
// at the next load() (it may be installed while the program runs). Once
// loaded it stays loaded until the object goes, which is with the module's
// state (see ModuleState), after the listing handles that may use it.

#include <dlfcn.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zb::arc {

// The folder of the shared object (or program) that holds this code, links
// resolved; "" when it cannot be told. Files that go with a module (its
// engine, the self-extractor stub) are looked for there only.
std::string OwnFolder();

// The extractor stub that self-extracting archives begin with: a Windows
// program installed beside the modules.
inline constexpr char kSfxStubName[] = "zelkobar-sfx.exe";
// The same stub under the name of Zip32j's self-extractor module (7-zip32's
// "-sfx<name>" names its own: 7zC.sfx or 7z.sfx, installed beside it too).
inline constexpr char kZipSfxModuleName[] = "Sfx32gui.dat";
// The stub's bytes (the file of that name beside the modules); false when it
// is not installed or is no Windows program.
bool ReadSfxStub(std::vector<uint8_t> *stub, const std::string &name = kSfxStubName);

class Companion {
public:
    explicit Companion(std::string fileName) : fileName_(std::move(fileName)) {}
    ~Companion();
    Companion(const Companion &) = delete;
    Companion &operator=(const Companion &) = delete;

    enum class Status { Loaded, Missing, Mismatch };

    // bind: fetches the functions (bind() below) and checks the interface;
    // false refuses the library. Does nothing once loaded.
    Status load(const std::function<bool(const Companion &)> &bind);
    bool loaded() const { return handle_ != nullptr; }

    // The function of that name, cast to the slot's type; false when missing.
    template <typename F>
    bool bind(const char *name, F *slot) const
    {
        *slot = reinterpret_cast<F>(dlsym(handle_, name));
        return *slot != nullptr;
    }

    // Where the last load() looked, and why it failed (dlerror's text, or
    // the path when there is none).
    const std::string &path() const { return path_; }
    const std::string &error() const { return error_; }

private:
    std::string fileName_;
    std::string path_;
    std::string error_;
    void *handle_ = nullptr;
};

}  // namespace zb::arc
