/*
 * Loads an archiver module through ArchiverModule with the given prefix and drives it the way the
 * program does. RunModule sends one command line to the main entry and reports load or call
 * failures on standard error. ListThroughModule first checks the file count, then opens the
 * archive and walks every record from FindFirst to the end.
 */
#include "BenchModules.h"

#include <QString>

#include <cstdio>
#include <optional>

namespace zb::bench {

bool RunModule(const fs::path &module, ArchiverPrefix prefix, const std::string &line)
{
    ArchiverModule m(prefix, QString::fromStdString(module.string()));
    if (!m.load()) {
        std::fprintf(stderr, "cannot load %s: %s\n", module.filename().c_str(), m.loadError().toStdString().c_str());
        return false;
    }
    const std::optional<int32_t> r = m.run(nullptr, QString::fromStdString(line));
    if (!r)
        std::fprintf(stderr, "%s: could not be called\n", module.filename().c_str());
    else if (*r != 0)
        std::fprintf(stderr, "%s: result %d\n", module.filename().c_str(), *r);
    // Comparing the optional with 0 is false when the call could not be made, so only a call that
    // was made and returned 0 counts as success.
    return r == 0;
}

bool ListThroughModule(const fs::path &module, ArchiverPrefix prefix, const fs::path &archive, int32_t count)
{
    ArchiverModule m(prefix, QString::fromStdString(module.string()));
    const QString path = QString::fromStdString(archive.string());
    const int32_t counted = m.getFileCount(path);
    // A negative count only asks for at least one entry. For example, count -1 with 5 entries
    // passes, count 3 with 5 entries fails.
    if (count >= 0 ? counted != count : counted <= 0)
        return false;
    void *h = m.openArchive(nullptr, path, 0);
    ArchiveEntryRecord record{};
    int32_t r = m.findFirst(h, QStringLiteral("*"), &record);
    // The loop ends on any code other than "delivered", and only the end code counts as a full
    // listing.
    while (r == ARCHIVER_FIND_DELIVERED)
        r = m.findNext(h, &record);
    m.closeArchive(h);
    return r == ARCHIVER_FIND_END;
}

}  // namespace zb::bench
