// zb_module_call <module file> <prefix> <command line>: runs one command
// through a module's main entry, as the program calls it, and exits with 0
// when the module answered 0. Tests use it to make archives that no
// reference tool writes (GZA, BZA). ZB_MODULE_PASSWORD in the environment
// is the answer to the module's password question (none is given without).

#include "archiver/ArchiverModule.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int32_t GivePassword(void *, void *, const char *, const char *, char *buffer, uint32_t size)
{
    const char *password = std::getenv("ZB_MODULE_PASSWORD");
    if (password == nullptr || std::strlen(password) >= size)
        return 1;
    std::strcpy(buffer, password);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: zb_module_call <module file> <prefix> <command line>\n");
        return 2;
    }
    const QString prefix = QString::fromUtf8(argv[2]);
    for (int p = 0; p <= static_cast<int>(zb::ArchiverPrefix::SevenZip); ++p) {
        const auto candidate = static_cast<zb::ArchiverPrefix>(p);
        if (zb::PrefixName(candidate) != prefix)
            continue;
        zb::ArchiverModule module(candidate, QString::fromUtf8(argv[1]));
        ArchiverHostCallbacks host{};
        host.size = sizeof host;
        host.password = GivePassword;
        module.setHostCallbacks(&host);
        const std::optional<int32_t> result = module.run(nullptr, QString::fromUtf8(argv[3]));
        if (!result) {
            std::fprintf(stderr, "zb_module_call: cannot call %s: %s\n", argv[1],
                         module.loadError().toUtf8().constData());
            return 1;
        }
        if (*result != 0)
            std::fprintf(stderr, "zb_module_call: result %d\n", *result);
        return *result == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "zb_module_call: unknown prefix %s\n", argv[2]);
    return 2;
}
