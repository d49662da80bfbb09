// Extraction: -x with an archive, a destination folder and optional names.

#include "common/Extraction.h"
#include "unzip32/UnzipModule.h"
#include "unzip32/EntryData.h"
#include "zip32/ZipDirectory.h"
#include "zip32/ZipSelect.h"

#include <optional>
#include <vector>

namespace zb::unzip32 {
namespace {

using zipfmt::CentralDirectory;
using zipfmt::CentralEntry;

// Size of the buffer that each entry's data passes through on its way to the output file.
constexpr size_t kBlock = 256 * 1024;
// Longest symbolic link target accepted, in bytes.
constexpr uint64_t kLongestLink = 4096;

// Runs one extraction in two passes: a counting pass over the central directory, then a pass that
// extracts each selected entry in directory order. Password state and the progress counter done_
// carry over from entry to entry.
class ZipExtraction {
public:
    ZipExtraction(const arc::Command &command, const zipfmt::ZipFile &file, EntryData &data, arc::Extraction &out,
                  const zipfmt::EntrySelection &selection)
        : command_(command), file_(file), data_(data), out_(out), host_(out.host()), selection_(selection),
          buffer_(kBlock)
    {
    }

    int32_t run()
    {
        // First the size of what is selected, for the progress.
        uint64_t total = 0;
        {
            // The counting pass reports each match with found() and sums the sizes of non-folder
            // entries for setTotal. A broken directory is recorded, but the second pass still
            // runs.
            CentralDirectory directory(file_);
            CentralEntry e;
            CentralDirectory::Status s;
            while ((s = directory.next(&e)) == CentralDirectory::Status::Entry)
                if (selection_.matches(e.name)) {
                    out_.found();
                    total += e.folder ? 0 : e.size;
                }
            if (s == CentralDirectory::Status::Broken)
                out_.fail(ARCHIVER_ERROR_HEADER_BROKEN);
        }
        out_.setTotal(total);

        CentralDirectory directory(file_);
        // The second pass stops at the directory's end or breakage, when progress returns false,
        // or after an entry leaves the run cancelled; finish() gives the outcome.
        for (;;) {
            CentralEntry e;
            const CentralDirectory::Status s = directory.next(&e);
            if (s != CentralDirectory::Status::Entry)
                break;
            if (!selection_.matches(e.name))
                continue;
            if (!out_.progress(e.name, done_))
                break;
            command_.say(e.name);
            extract(e);
            if (out_.cancelled())
                break;
        }
        return out_.finish();
    }

private:
    // Permission bits come from the Unix mode when it is set. Otherwise the DOS read-only
    // attribute (bit 0x01) gives 0444, and its absence gives 0644.
    static mode_t FileMode(const CentralEntry &e)
    {
        if (e.unixMode != 0)
            return e.unixMode & 0777;
        return (e.externalAttributes & 0x01) != 0 ? 0444 : 0644;
    }

    // The entry's data, asking for the password of an encrypted entry: the
    // one known is tried first, then the host is asked at most once.
    std::unique_ptr<EntryStream> openData(const CentralEntry &e)
    {
        // Example: a remembered password that is wrong makes the first open return WrongPassword,
        // so the password is dropped and the host is asked. A second wrong answer fails the entry,
        // and the next encrypted entry asks again unless the user declined.
        std::unique_ptr<EntryStream> stream;
        int32_t error = ARCHIVER_OK;
        bool asked = false;
        for (;;) {
            if (e.encrypted && !password_) {
                // declined_ lasts for the whole run, so after one refusal no encrypted entry asks
                // again.
                if (asked || declined_) {
                    out_.fail(ARCHIVER_ERROR_PASSWORD);
                    return nullptr;
                }
                asked = true;
                password_ = host_.password(file_.path(), e.name);
                if (!password_ || password_->empty()) {
                    password_.reset();
                    declined_ = true;  // nobody to ask, or the user said no: no more questions
                    out_.fail(ARCHIVER_ERROR_PASSWORD);
                    return nullptr;
                }
            }
            // password_ is always set at this point for an encrypted entry, and c_str() is read
            // only then.
            switch (data_.open(e, e.encrypted ? password_->c_str() : nullptr, &stream, &error)) {
            case EntryData::Opened::Ok: return stream;
            case EntryData::Opened::Failed: out_.fail(error); return nullptr;
            case EntryData::Opened::WrongPassword:
                // A password complaint for an entry not marked encrypted cannot be resolved by
                // asking, so the entry fails at once.
                if (!e.encrypted) {
                    out_.fail(ARCHIVER_ERROR_PASSWORD);
                    return nullptr;
                }
                password_.reset();
                break;
            }
        }
    }

    // Copies an entry's data into a new file; false (and the outcome set)
    // on a failure, the file then removed with *file.
    bool copy(const CentralEntry &e, EntryStream &in, arc::OutputFile &out)
    {
        for (;;) {
            const int64_t n = in.read(buffer_.data(), buffer_.size());
            if (n < 0) {
                out_.fail(in.failure());
                return false;
            }
            if (n == 0)
                return true;
            if (!out.write(buffer_.data(), static_cast<size_t>(n))) {
                out_.fail(ARCHIVER_ERROR_CANNOT_WRITE);
                return false;
            }
            // done_ counts bytes over all entries, so progress is measured against the total from
            // the first pass.
            done_ += static_cast<uint64_t>(n);
            if (!out_.progress(e.name, done_))
                return false;
        }
    }

    // Folders are made with their Unix mode or 0755, and special entries are passed over. Every
    // other entry needs a claim on its output path before any data is opened.
    void extract(const CentralEntry &e)
    {
        if (e.folder) {
            out_.folder(e.name, e.unixMode != 0 ? e.unixMode & 0777 : 0755, e.mtime);
            return;
        }
        if (e.special) {
            out_.passOver(e.name);
            return;
        }
        const std::optional<arc::Extraction::Claim> claim = out_.claim(e.name);
        if (!claim)
            return;  // refused, kept, or the user cancelled (the caller sees it)

        const std::unique_ptr<EntryStream> in = openData(e);
        if (!in)
            return;
        if (e.symlink) {
            std::string linkTarget;
            char block[1024];
            int64_t n;
            // Reads 1 KiB at a time and stops once more than kLongestLink bytes have gathered, so
            // a target may overshoot by one block before it is rejected.
            while ((n = in->read(block, sizeof block)) > 0 && linkTarget.size() <= kLongestLink)
                linkTarget.append(block, static_cast<size_t>(n));
            if (n < 0)
                out_.fail(in->failure());
            else if (linkTarget.size() > kLongestLink)
                out_.fail(ARCHIVER_ERROR_BROKEN_DATA);
            else
                out_.link(*claim, linkTarget, e.mtime);
            return;
        }
        const std::unique_ptr<arc::OutputFile> file = out_.createFile(*claim);
        if (!file)
            return;
        if (!copy(e, *in, *file))
            return;  // the partial file goes with `file`
        // The file is committed only after all of its data was copied.
        out_.commit(*file, FileMode(e), e.mtime);
    }

    const arc::Command &command_;
    const zipfmt::ZipFile &file_;
    EntryData &data_;
    arc::Extraction &out_;
    arc::Host &host_;
    const zipfmt::EntrySelection &selection_;
    std::vector<char> buffer_;
    std::optional<std::string> password_;
    bool declined_ = false;
    uint64_t done_ = 0;
};

}  // namespace

// Parses the paths and switches, opens the archive, then libzip over it, and runs the extraction.
// A failure while opening returns its code before the output is opened.
int32_t Extract(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 0, &paths); r != ARCHIVER_OK)
        return r;

    // -n wins over -o when both are given.
    const arc::OverwritePolicy policy = line.has("-n")   ? arc::OverwritePolicy::Never
                                      : line.has("-o") ? arc::OverwritePolicy::Always
                                                       : arc::OverwritePolicy::Ask;
    const bool flatten = line.has("-j");
    const bool dialogs = !line.has("--i");

    std::unique_ptr<zipfmt::ZipFile> file;
    switch (zipfmt::ZipFile::Open(paths.archive, &file)) {
    case zipfmt::Probe::Missing: return ARCHIVER_ERROR_ARC_FILE_OPEN;
    case zipfmt::Probe::NotZip: return ARCHIVER_ERROR_NOT_ARC_FILE;
    case zipfmt::Probe::Broken: return ARCHIVER_ERROR_HEADER_BROKEN;
    case zipfmt::Probe::Zip: break;
    }
    int32_t error = ARCHIVER_OK;
    std::unique_ptr<EntryData> data = EntryData::Open(*file, &error);
    if (!data)
        return error;

    // The lambda supplies every entry name in the archive to the selection when called.
    const zipfmt::EntrySelection selection(paths.names, true, [&file] {
        std::vector<std::string> all;
        CentralDirectory directory(*file);
        CentralEntry e;
        while (directory.next(&e) == CentralDirectory::Status::Entry)
            all.push_back(e.name);
        return all;
    });
    arc::ExtractionSettings settings;
    settings.destination = paths.folder;
    settings.layout = flatten ? arc::Layout::Flatten : arc::Layout::KeepFolders;
    settings.dialogs = dialogs;
    settings.policy = policy;
    settings.listed = !selection.empty();
    arc::Extraction out(command, std::move(settings));
    if (const int32_t r = out.open(); r != ARCHIVER_OK)
        return r;
    return ZipExtraction(command, *file, *data, out, selection).run();
}

}  // namespace zb::unzip32
