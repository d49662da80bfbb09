#include "common/ZipNames.h"

#include "common/Names.h"

namespace zb::arc {

bool ZipBackslashSeparates(uint8_t host)
{
    // 0 MS-DOS and OS/2 FAT, 6 OS/2 HPFS, 10 Windows NTFS, 14 VFAT.
    return host == 0 || host == 6 || host == 10 || host == 14;
}

std::string ZipEntryName(std::string_view decoded, uint8_t host)
{
    return ZipBackslashSeparates(host) ? BackslashToSlash(decoded) : std::string(decoded);
}

uint32_t ZipUnixMode(uint8_t host, uint32_t externalAttributes)
{
    return host == 3 || host == 19 ? externalAttributes >> 16 : 0;
}

}  // namespace zb::arc
