#pragma once
// Decodes one folder of a 7z archive (SevenZipArchive.h): the decoders of
// its coders chained from its pack stream to its output. What 7-Zip writes
// with the Copy, LZMA, LZMA2 and x86 BCJ coders in a plain chain (one pack
// stream, coders of one stream each) is decoded; an AES coder answers
// Encrypted, anything else UnsupportedMethod. No decoder's window is larger
// than what its coder puts out.

#include "SevenZipArchive.h"
#include "lzma/Lzma.h"

#include <memory>
#include <vector>

namespace zb::sevenzip {

// The reader's status for a decoder's.
Status FromLzma(lzma::Status status);

class FolderDecoder {
public:
    // Builds the chain; `input` must outlive the decoder.
    Status open(ArchiveInput &input, const Folder &folder, const Limits &limits);
    // The folder's output (after an Ok from open).
    lzma::Decoder &output() { return *decoders_.back(); }

private:
    std::unique_ptr<lzma::Source> source_;
    std::vector<std::unique_ptr<lzma::Decoder>> decoders_;
};

}  // namespace zb::sevenzip
