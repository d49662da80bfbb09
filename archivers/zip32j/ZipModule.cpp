/*
 * Dispatches a Zip32j command to the engine functions bound from Zip32.dll. run first obtains the
 * engine; when it cannot be bound, every command fails with ARCHIVER_ERROR_NOT_SUPPORT and prints
 * the reason. Otherwise run chooses one path by option. Each path that changes an archive holds an
 * ArchiveLock on it from before the engine call until that call returns.
 */
#include "zip32j/ZipModule.h"

#include "common/ArchiveLock.h"
#include "common/Companion.h"
#include "common/ModuleExports.h"
#include "common/Paths.h"

#include <vector>

namespace zb::zip32j {
namespace {

// The module's own state: its engine, from Zip32.dll beside the module.
struct EngineState : arc::ModuleExtension {
    arc::Companion library{"Zip32.dll"};
    Engine engine;
};

int32_t Delete(const arc::Command &command, const Engine &engine)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    // Delete takes no base folder; its names go to the engine as patterns.
    if (const int32_t r = arc::ReadArchivePaths(line, 0, &paths, {.folder = false}); r != ARCHIVER_OK)
        return r;
    // The pointers refer into paths.names, which lives until the engine call has returned.
    std::vector<const char *> list;
    for (const std::string &n : paths.names)
        list.push_back(n.c_str());
    arc::ArchiveLock lock(paths.archive);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    return engine.remove(paths.archive.c_str(), list.data(), list.size());
}

// "--sfx <archive>": <archive> with its extension replaced by ".exe",
// beside it: the self-extractor module, then the archive.
int32_t ToSelfExtracting(const arc::Command &command, const Engine &engine)
{
    const std::vector<std::string> &paths = command.line->positionals();
    if (paths.empty() || paths[0].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archive = paths[0];
    std::string name = arc::StemOf(archive);
    const std::string folder = arc::FolderOf(archive);
    // The root folder is not doubled: "/a.zip" gives "/a.exe" and "/x/a.zip" gives "/x/a.exe".
    const std::string target = (folder == "/" ? "" : folder) + "/" + name + ".exe";
    std::vector<uint8_t> stub;
    if (!arc::ReadSfxStub(&stub, arc::kZipSfxModuleName)) {
        command.say(std::string(arc::kZipSfxModuleName) + " がありません: " + arc::OwnFolder());
        return ARCHIVER_ERROR_NOT_SUPPORT;
    }
    arc::ArchiveLock lock(archive);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    return engine.makeSelfExtracting(archive.c_str(), stub.data(), stub.size(), target.c_str());
}

}  // namespace

const Engine *ZipModule::engine(std::string *why)
{
    // Looked for again at every command until found: it may be installed
    // while the program runs.
    EngineState &state = own<EngineState>();
    Engine &engine = state.engine;
    // The callback succeeds only when all five symbols resolve and the engine reports
    // ZIP32_ENGINE_INTERFACE; the && chain calls interface() only after its bind and every other
    // bind have succeeded.
    switch (state.library.load([&engine](const arc::Companion &library) {
        int32_t (*interface)() = nullptr;
        return library.bind("Zip32EngineInterface", &interface) && library.bind("Zip32Add", &engine.add)
            && library.bind("Zip32Delete", &engine.remove) && library.bind("Zip32StripStub", &engine.stripStub)
            && library.bind("Zip32MakeSelfExtracting", &engine.makeSelfExtracting)
            && interface() == ZIP32_ENGINE_INTERFACE;
    })) {
    case arc::Companion::Status::Loaded: return &engine;
    // why is set only on failure; run prints it.
    case arc::Companion::Status::Missing: *why = "Zip32.dll を読み込めません: " + state.library.error(); break;
    case arc::Companion::Status::Mismatch: *why = "Zip32.dll の版が合いません: " + state.library.path(); break;
    }
    return nullptr;
}

int32_t ZipModule::run(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    std::string why;
    const Engine *e = engine(&why);
    if (e == nullptr) {
        command.say(why);
        return ARCHIVER_ERROR_NOT_SUPPORT;
    }
    // Options are tested in a fixed order, -J, then --sfx, then -d, so the first one present wins;
    // creation is the default when none is given.
    if (line.has("-J")) {
        const std::vector<std::string> &paths = line.positionals();
        if (paths.empty() || paths[0].empty())
            return ARCHIVER_ERROR_COMMAND;
        arc::ArchiveLock lock(paths[0]);
        if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
            return r;
        return e->stripStub(paths[0].c_str());
    }
    if (line.has("--sfx"))
        return ToSelfExtracting(command, *e);
    if (line.has("-d"))
        return Delete(command, *e);
    return Create(command, *e);
}

}  // namespace zb::zip32j

using zb::zip32j::ZipModule;
ZB_ARCHIVER_EXPORTS(Zip, ZipModule)
