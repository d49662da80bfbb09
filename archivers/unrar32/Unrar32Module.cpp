// The Unrar32 module object and its link to the engine.
//
// The engine, "unrar.dll", is found beside the module itself and nowhere
// else (common/Companion.h). A missing engine is looked for again at the
// next call; once loaded it stays loaded as long as the module's state does.

#include "common/Companion.h"
#include "common/ModuleExports.h"
#include "unrar32/Unrar32.h"

namespace zb::unrar32 {
namespace {

// The module's own state: its engine.
struct EngineState : arc::ModuleExtension {
    arc::Companion library{"unrar.dll"};
    EngineApi api;
};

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
        EngineState &state = own<EngineState>();
        EngineApi &api = state.api;
        const arc::Companion::Status status = state.library.load([&api](const arc::Companion &library) {
            return library.bind("UnrarEngineInterface", &api.interfaceVersion)
                && library.bind("UnrarEngineVersion", &api.version)
                && library.bind("UnrarEngineIdentify", &api.identify) && library.bind("UnrarEngineOpen", &api.open)
                && library.bind("UnrarEngineNext", &api.next) && library.bind("UnrarEngineRead", &api.read)
                && library.bind("UnrarEngineConsumed", &api.consumed)
                && library.bind("UnrarEngineTotal", &api.total)
                && library.bind("UnrarEngineVolumeCount", &api.volumeCount)
                && library.bind("UnrarEngineClose", &api.close)
                && api.interfaceVersion() == UNRAR_ENGINE_INTERFACE;
        });
        return status == arc::Companion::Status::Loaded ? &api : nullptr;
    }
};

}  // namespace
}  // namespace zb::unrar32

using zb::unrar32::Unrar32Module;
ZB_ARCHIVER_EXPORTS(Unrar, Unrar32Module)
