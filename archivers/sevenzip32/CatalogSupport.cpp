// What the catalog (Catalog.h) and its format readers share: the names of
// items (listed, stored, placed, and the one 7zz addresses an entry by),
// reading the file at an offset, CRC-32.

#include "sevenzip32/Catalog.h"

#include "common/FileIo.h"
#include "common/Names.h"
#include "common/Paths.h"

#include <zlib.h>

namespace zb::sevenzip32 {
namespace detail {

bool ReadAt(int fd, int64_t offset, void *buffer, size_t size)
{
    return offset >= 0 && arc::ReadAllAt(fd, buffer, size, static_cast<uint64_t>(offset));
}

uint32_t Crc32(const void *data, size_t size, uint32_t crc)
{
    const auto *p = static_cast<const Bytef *>(data);
    uLong value = crc;
    while (size > 0) {
        const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        value = crc32(value, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace detail


std::string ListedName(std::string_view name, bool folder)
{
    return arc::NormalPath(name, folder);
}

std::string ToolName(const Item &item)
{
    std::string name = item.stored.empty() ? item.name : item.stored;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

std::string PlacedName(const Item &item)
{
    return !item.stored.empty() && item.stored[0] == '/' ? "/" + item.name : item.name;
}

void SetStoredName(Item *item, std::string stored)
{
    std::string_view plain = stored;
    while (plain.size() > 1 && plain.back() == '/')
        plain.remove_suffix(1);
    std::string_view listed = item->name;
    if (!listed.empty() && listed.back() == '/')
        listed.remove_suffix(1);
    if (plain != listed)
        item->stored = std::move(stored);
}

std::string DecodeZipName(std::string_view raw)
{
    return arc::DecodeArchiveName(raw, false);
}

}  // namespace zb::sevenzip32
