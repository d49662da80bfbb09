// How the cabinet writer names, lays out and writes each cabinet: the names of
// the cabinets of a set and of their disks, the size of a CFHEADER with its
// optional fields, the CFHEADER, CFFOLDER and CFFILE tables written in front
// of the spooled CFDATA blocks, the cbFile fields filled in once a file that
// was still open ends, and the cabinets removed when the writer stops.

#include "cab/CabinetWriterImpl.h"

#include "bytes/LittleEndian.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace zb::cab {

namespace {

// Appends a little-endian field to a record being built.
void Put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.resize(out.size() + 2);
    le::Put16(out.data() + out.size() - 2, v);
}

void Put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    le::Put32(out.data() + out.size() - 4, v);
}

void PutString(std::vector<std::uint8_t> &out, const std::string &s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

}  // namespace

std::string SpanningSet::cabinetName(unsigned number) const
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02u", number);
    return baseName + digits + extension;
}

// A file, cabinet or disk name as a cabinet stores it.
void CabinetWriter::Impl::checkName(const std::string &name, const char *what)
{
    if (name.size() > kMaxNameBytes) {
        throw CabError(std::string(what) + " longer than 255 bytes: " + name);
    }
    if (name.find('\0') != std::string::npos) {
        throw CabError(std::string(what) + " contains a NUL byte");
    }
}

std::string CabinetWriter::Impl::cabinetFileName(unsigned number) const
{
    return set_ ? set_->cabinetName(number) : single_.filename().string();
}

std::filesystem::path CabinetWriter::Impl::cabinetPath(unsigned number) const
{
    return set_ ? set_->folder / set_->cabinetName(number) : single_;
}

std::string CabinetWriter::Impl::diskName(unsigned number) const
{
    if (set_ && set_->diskName) {
        std::string name = set_->diskName(number);
        checkName(name, "a disk name");
        return name;
    }
    return {};
}

// CFHEADER with its optional fields; a cabinet of a set is counted with
// its next-cabinet names until it turns out to be the last.
std::uint64_t CabinetWriter::Impl::fixedHeaderBytes(unsigned number, bool withNext) const
{
    std::uint64_t n = kHeaderSize;
    if (number > 1) {
        n += cabinetFileName(number - 1).size() + 1 + diskName(number - 1).size() + 1;
    }
    if (withNext) {
        n += cabinetFileName(number + 1).size() + 1 + diskName(number + 1).size() + 1;
    }
    return n;
}

void CabinetWriter::Impl::openCabinet(unsigned number)
{
    if (number > 0x10000) {
        throw CabError("too many cabinets in one set");
    }
    if (number > 1) {
        checkName(cabinetFileName(number), "a cabinet name");
    }
    cabinet_ = OpenCabinet{};
    cabinet_.number = number;
    headerBytes_ = fixedHeaderBytes(number, set_.has_value());
    if (cabinetBytesSoFar() + kFolderSize + kDataHeaderSize + 1 > maxSize_) {
        throw CabError("the maximum cabinet size is too small for the cabinet names");
    }
}

// Writes out the cabinet being filled: CFHEADER, CFFOLDERs and CFFILEs, then
// the spooled CFDATA records. The cbFile of a file still open is patched in
// when the file ends (applyPatches).
void CabinetWriter::Impl::writeCabinet(bool hasNext)
{
    const unsigned number = cabinet_.number;
    const bool hasPrev = number > 1;
    const std::uint64_t fixed = fixedHeaderBytes(number, hasNext);
    const std::uint64_t total = fixed + cabinet_.tableBytes + spool_->size();
    if (total > maxSize_) {
        throw CabError("internal error: cabinet larger than its limit");
    }
    std::vector<std::uint8_t> head;
    head.reserve(static_cast<std::size_t>(fixed + cabinet_.tableBytes));
    head.insert(head.end(), std::begin(kSignature), std::end(kSignature));
    Put32(head, 0);
    Put32(head, static_cast<std::uint32_t>(total));
    Put32(head, 0);
    Put32(head, static_cast<std::uint32_t>(fixed + kFolderSize * cabinet_.folders.size()));
    Put32(head, 0);
    head.push_back(3);
    head.push_back(1);
    Put16(head, static_cast<std::uint16_t>(cabinet_.folders.size()));
    Put16(head, static_cast<std::uint16_t>(cabinet_.entries.size()));
    Put16(head, static_cast<std::uint16_t>((hasPrev ? kFlagPrevCabinet : 0) | (hasNext ? kFlagNextCabinet : 0)));
    Put16(head, options_.setId);
    Put16(head, static_cast<std::uint16_t>(number - 1));
    if (hasPrev) {
        PutString(head, cabinetFileName(number - 1));
        PutString(head, diskName(number - 1));
    }
    if (hasNext) {
        PutString(head, cabinetFileName(number + 1));
        PutString(head, diskName(number + 1));
    }
    const std::uint64_t dataStart = fixed + cabinet_.tableBytes;
    for (const CabFolder &f : cabinet_.folders) {
        Put32(head, static_cast<std::uint32_t>(dataStart + f.firstBlockAt));
        Put16(head, static_cast<std::uint16_t>(f.blocks));
        Put16(head, f.typeCompress);
    }
    const std::filesystem::path path = cabinetPath(number);
    std::vector<SizePatch> patches;
    for (const CabEntry &e : cabinet_.entries) {
        if (!e.sizeKnown) {
            patches.push_back({e.serial, path, head.size()});
        }
        Put32(head, static_cast<std::uint32_t>(e.size));
        Put32(head, static_cast<std::uint32_t>(e.offset));
        std::uint16_t iFolder = e.folder;
        if (e.fromPrev && e.toNext) {
            iFolder = kFolderContinuedPrevAndNext;
        } else if (e.fromPrev) {
            iFolder = kFolderContinuedFromPrev;
        } else if (e.toNext) {
            iFolder = kFolderContinuedToNext;
        }
        Put16(head, iFolder);
        Put16(head, e.dosDate);
        Put16(head, e.dosTime);
        Put16(head, e.attributes);
        PutString(head, e.name);
    }

    Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        ThrowIo("cannot create", path);
    }
    written_.push_back(path);
    WriteAll(out.get(), head.data(), head.size(), path);
    spool_->drainTo(out.get(), path);
    if (::close(out.release()) != 0) {
        ThrowIo("cannot write", path);
    }
    patches_.insert(patches_.end(), patches.begin(), patches.end());
}

void CabinetWriter::Impl::applyPatches(std::uint64_t serial, std::uint64_t size)
{
    auto it = std::stable_partition(patches_.begin(), patches_.end(),
                                    [serial](const SizePatch &p) { return p.serial != serial; });
    for (auto p = it; p != patches_.end(); ++p) {
        Fd fd(::open(p->cabinet.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0) {
            ThrowIo("cannot reopen", p->cabinet);
        }
        std::uint8_t bytes[4];
        le::Put32(bytes, static_cast<std::uint32_t>(size));
        if (::pwrite(fd.get(), bytes, 4, static_cast<off_t>(p->at)) != 4) {
            ThrowIo("cannot update", p->cabinet);
        }
    }
    patches_.erase(it, patches_.end());
}

void CabinetWriter::Impl::removeWritten()
{
    for (const auto &p : written_) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
    }
    written_.clear();
}

}  // namespace zb::cab
