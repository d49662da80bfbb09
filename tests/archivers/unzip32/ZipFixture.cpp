/*
 * Helpers for the ZIP tests. WriteZip builds archives with libzip, including entries with a Unix
 * mode such as symbolic links. StoredBytes and Utf8Flagged read an archive back through libzip to
 * inspect the raw data or the UTF-8 naming of an entry. Tree, SameTree and FolderNames compare
 * folders after extraction: Tree requires the folder to exist, and SameTree reports names only.
 */
#include "ZipFixture.h"

#include <algorithm>
#include <stdexcept>
#include <zip.h>

namespace zb::test::modules {

// An existing file is replaced.
void WriteZip(const fs::path &path, const std::vector<ZipMember> &members)
{
    int error = 0;
    zip_t *za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (za == nullptr)
        throw std::runtime_error("libzip cannot make " + path.string());
    for (const ZipMember &m : members) {
        // With freep 0, libzip neither copies nor frees the buffer and reads it at zip_close. The
        // data therefore has to outlive the loop, which holds because members lives for the whole
        // call.
        zip_source_t *src = zip_source_buffer(za, m.data.data(), m.data.size(), 0);
        const zip_int64_t index = zip_file_add(za, m.name.c_str(), src, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(src);
            throw std::runtime_error("libzip refuses " + m.name);
        }
        // The Unix mode goes in the upper 16 bits of the external attributes. For a link, S_IFLNK
        // | 0777 makes the entry a symbolic link whose target is the data.
        if (m.unixMode != 0)
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             m.unixMode << 16);
    }
    // The archive is written only here. On failure, za is still open, so zip_strerror can read its
    // error.
    if (zip_close(za) != 0)
        throw std::runtime_error(std::string("libzip: ") + zip_strerror(za));
}

std::string StoredBytes(const fs::path &archive, const std::string &name)
{
    int error = 0;
    zip_t *za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    // Marker strings instead of exceptions make a comparison fail with a readable value.
    if (za == nullptr)
        return "(no archive)";
    std::string data;
    if (zip_file_t *f = zip_fopen(za, name.c_str(), ZIP_FL_ENCRYPTED)) {
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            data.append(buffer, static_cast<size_t>(n));
        zip_fclose(f);
    } else {
        data = "(no entry)";
    }
    // Discarding closes a read-only archive without writing anything.
    zip_discard(za);
    return data;
}

bool Utf8Flagged(const fs::path &archive, const std::string &name)
{
    int error = 0;
    zip_t *za = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (za == nullptr)
        return false;
    // Strictly read, a name without the flag is taken as CP437 and would
    // not come back as the UTF-8 name.
    bool flagged = false;
    // Every entry is scanned, so the result is true if any entry's strict name matches.
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        const char *strict = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
        if (strict != nullptr && name == strict)
            flagged = true;
    }
    zip_discard(za);
    return flagged;
}

std::map<std::string, std::string> Tree(const fs::path &root)
{
    // A missing folder throws, instead of comparing as an empty tree.
    if (!fs::is_directory(root))
        throw std::runtime_error("no folder " + root.string());
    return Snapshot(root);
}

::testing::AssertionResult SameTree(const fs::path &actual, const fs::path &expected)
{
    const std::map<std::string, std::string> a = Tree(actual), e = Tree(expected);
    std::string differences;
    // " +name" is only in actual, " ~name" differs, and " -name" is only in expected. An extra
    // a.txt and a missing b.txt give " +a.txt -b.txt".
    for (const auto &[name, what] : a) {
        const auto found = e.find(name);
        if (found == e.end())
            differences += " +" + name;
        else if (found->second != what)
            differences += " ~" + name;
    }
    for (const auto &[name, what] : e)
        if (a.count(name) == 0)
            differences += " -" + name;
    if (differences.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected << ":" << differences;
}

std::vector<std::string> FolderNames(const fs::path &folder)
{
    std::vector<std::string> names;
    // std::filesystem::directory_iterator throws if the folder does not exist.
    for (const auto &e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Sorted, so results can be compared with fixed vectors whatever order the folder is read in.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace zb::test::modules
