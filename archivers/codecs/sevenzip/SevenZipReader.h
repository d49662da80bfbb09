#pragma once
// Extracts 7z archives: opens one through ReadHeader (SevenZipHeader.h) and
// hands every entry's data out in archive order, checked against its CRC.
//
// Only what 7-Zip writes with the Copy, LZMA, LZMA2 and x86 BCJ coders in
// plain chains is extracted (SevenZipFolderDecoder.h); other methods answer
// UnsupportedMethod and encrypted folders Encrypted, when they are
// extracted: opening takes every archive the header reader takes.

#include "SevenZipHeader.h"

#include <functional>
#include <memory>

namespace zb::sevenzip {

class Reader {
public:
    // `input` must outlive the reader (the archive starts at offset 0 of it).
    explicit Reader(ArchiveInput &input, const Limits &limits = {});
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    Status open();
    const std::vector<Entry> &entries() const;
    const Header &header() const;

    // Hands every entry's data, in archive order, to `sink` in pieces (an
    // entry without data gets one call with no bytes); each entry's CRC is
    // checked when its last byte has been handed over. A sink answering
    // false stops with Stopped.
    using Sink = std::function<bool(size_t entry, const uint8_t *data, size_t size)>;
    Status extractAll(const Sink &sink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zb::sevenzip
