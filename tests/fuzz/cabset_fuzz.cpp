// Feeds arbitrary bytes to Cab32's reading path as the module takes it: the
// bytes become a cabinet file in a private folder, CabSet opens it (set
// joining on, self-extracting programs searched) through libmspack and our
// file access, lists every file and extracts each one into a sink that stops
// after a cap.

#include "cab32/CabSet.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string &Folder()
{
    static const std::string folder = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zb-cabset-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }();
    return folder;
}

void RemoveFolder()
{
    unlink((Folder() + "/input.cab").c_str());
    rmdir(Folder().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string path = Folder() + "/input.cab";
    // Registered after the folder's name exists, so that it runs before
    // the name is destroyed at exit.
    static const bool cleanup = std::atexit(RemoveFolder) == 0;
    (void)cleanup;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);

    (void)zb::cab32::CabSet::IsCabinet(path);
    int32_t error = 0;
    std::unique_ptr<zb::cab32::CabSet> set = zb::cab32::CabSet::Open(path, true, &error);
    if (!set)
        return 0;
    (void)set->continues("previous.cab");
    for (mscabd_file *file = set->files(); file != nullptr; file = file->next) {
        std::size_t written = 0;
        (void)set->extract(file, [&written](const void *, std::size_t n) -> int32_t {
            written += n;
            return written > (8u << 20) ? ARCHIVER_ERROR_USER_CANCEL : ARCHIVER_OK;
        });
    }
    return 0;
}
