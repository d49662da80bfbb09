// The Unrar32 module object and its link to the engine.
//
// The engine is found beside the module itself: the folder of the shared
// object that holds this code (dladdr on one of its own functions), then
// dlopen of "unrar.dll" there. Nothing else is searched, so a module always
// pairs with its own engine. A missing engine is looked for again at the
// next call; once loaded it stays loaded as long as the module does (listing
// handles may still refer to its archives when the module goes away).

#include "common/ModuleExports.h"
#include "unrar32/Unrar32.h"

#include <dlfcn.h>

namespace zb::unrar32 {
namespace {

constexpr const char *kEngineFile = "unrar.dll";

// Any function of this shared object tells dladdr which file it is.
void ModuleAnchor() {}

std::string ModuleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ModuleAnchor), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    std::string path = info.dli_fname;
    if (char *real = realpath(path.c_str(), nullptr)) {
        path = real;
        free(real);
    }
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

template <typename F>
bool Bind(void *library, const char *name, F *slot)
{
    *slot = reinterpret_cast<F>(dlsym(library, name));
    return *slot != nullptr;
}

class Unrar32Module : public arc::Module {
public:
    uint16_t version() const override { return 100; }

    int32_t run(const arc::Command &command) override
    {
        const EngineApi *api = engine();
        return api == nullptr ? ARCHIVER_ERROR_NOT_SUPPORT : Extract(command, *api);
    }

    int32_t checkArchive(const std::string &path, int32_t mode) override
    {
        const EngineApi *api = engine();
        return api != nullptr && api->identify(path.c_str(), mode) != UNRAR_FORMAT_NONE ? 1 : 0;
    }

    std::unique_ptr<arc::EntryReader> openEntries(const std::string &path, int32_t *error) override
    {
        const EngineApi *api = engine();
        if (api == nullptr) {
            *error = ARCHIVER_ERROR_NOT_SUPPORT;
            return nullptr;
        }
        return OpenEntries(*api, path, error);
    }

private:
    const EngineApi *engine()
    {
        if (loaded_)
            return &api_;
        const std::string folder = ModuleFolder();
        if (folder.empty())
            return nullptr;
        void *library = dlopen((folder + "/" + kEngineFile).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return nullptr;
        EngineApi api;
        const bool complete = Bind(library, "UnrarEngineInterface", &api.interfaceVersion)
                           && Bind(library, "UnrarEngineVersion", &api.version)
                           && Bind(library, "UnrarEngineIdentify", &api.identify)
                           && Bind(library, "UnrarEngineOpen", &api.open) && Bind(library, "UnrarEngineNext", &api.next)
                           && Bind(library, "UnrarEngineRead", &api.read)
                           && Bind(library, "UnrarEngineConsumed", &api.consumed)
                           && Bind(library, "UnrarEngineTotal", &api.total)
                           && Bind(library, "UnrarEngineVolumeCount", &api.volumeCount)
                           && Bind(library, "UnrarEngineClose", &api.close);
        if (!complete || api.interfaceVersion() != UNRAR_ENGINE_INTERFACE) {
            dlclose(library);
            return nullptr;
        }
        api_ = api;
        loaded_ = true;
        return &api_;
    }

    EngineApi api_;
    bool loaded_ = false;
};

}  // namespace
}  // namespace zb::unrar32

using zb::unrar32::Unrar32Module;
ZB_ARCHIVER_EXPORTS(Unrar, Unrar32Module)
