#include "zip32j/ZipModule.h"

#include "common/ModuleExports.h"

#include <dlfcn.h>
#include <vector>

namespace zb::zip32j {
namespace {

// Any function of this module: dladdr on it names the module's own file.
void Anchor() {}

std::string OwnFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Anchor), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : self.substr(0, slash);
}

int32_t Delete(const arc::Command &command, const Engine &engine)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &paths = line.positionals();
    if (paths.empty() || paths[0].empty())
        return ARCHIVER_ERROR_COMMAND;
    std::vector<std::string> names(paths.begin() + 1, paths.end());
    if (const int32_t r = line.readResponseEntries(&names); r != ARCHIVER_OK)
        return r;
    std::vector<const char *> list;
    for (const std::string &n : names)
        list.push_back(n.c_str());
    return engine.remove(paths[0].c_str(), list.data(), list.size());
}

}  // namespace

ZipModule::~ZipModule()
{
    if (library_ != nullptr)
        dlclose(library_);
}

const Engine *ZipModule::engine(std::string *why)
{
    // Looked for again at every command until found: it may be installed
    // while the program runs.
    if (library_ == nullptr) {
        const std::string path = OwnFolder() + "/Zip32.dll";
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) {
            const char *e = dlerror();
            loadError_ = "Zip32.dll を読み込めません: " + (e != nullptr ? std::string(e) : path);
        } else {
            const auto interface = reinterpret_cast<int32_t (*)()>(dlsym(library_, "Zip32EngineInterface"));
            engine_.add = reinterpret_cast<decltype(engine_.add)>(dlsym(library_, "Zip32Add"));
            engine_.remove = reinterpret_cast<decltype(engine_.remove)>(dlsym(library_, "Zip32Delete"));
            engine_.stripStub = reinterpret_cast<decltype(engine_.stripStub)>(dlsym(library_, "Zip32StripStub"));
            if (interface == nullptr || interface() != ZIP32_ENGINE_INTERFACE || engine_.add == nullptr
                || engine_.remove == nullptr || engine_.stripStub == nullptr) {
                loadError_ = "Zip32.dll の版が合いません: " + path;
                dlclose(library_);
                library_ = nullptr;
            }
        }
    }
    if (library_ == nullptr) {
        *why = loadError_;
        return nullptr;
    }
    return &engine_;
}

int32_t ZipModule::run(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    if (line.has("--sfx")) {
        command.say("自己解凍書庫の作成には対応していません");
        return ARCHIVER_ERROR_NOT_SUPPORT;
    }
    std::string why;
    const Engine *e = engine(&why);
    if (e == nullptr) {
        command.say(why);
        return ARCHIVER_ERROR_NOT_SUPPORT;
    }
    if (line.has("-J")) {
        const std::vector<std::string> &paths = line.positionals();
        if (paths.empty() || paths[0].empty())
            return ARCHIVER_ERROR_COMMAND;
        return e->stripStub(paths[0].c_str());
    }
    if (line.has("-d"))
        return Delete(command, *e);
    return Create(command, *e);
}

}  // namespace zb::zip32j

using zb::zip32j::ZipModule;
ZB_ARCHIVER_EXPORTS(Zip, ZipModule)
