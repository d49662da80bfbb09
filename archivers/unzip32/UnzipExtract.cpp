// Extraction: -x with an archive, a destination folder and optional names.

#include "common/OutputResolver.h"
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

constexpr size_t kBlock = 256 * 1024;
constexpr uint64_t kLongestLink = 4096;

// The first failure of a command is the one it reports.
struct Outcome {
    int32_t result = ARCHIVER_OK;
    void fail(int32_t code)
    {
        if (result == ARCHIVER_OK)
            result = code;
    }
};

class Extraction {
public:
    Extraction(const arc::Command &command, const zipfmt::ZipFile &file, EntryData &data,
               arc::OutputResolver &resolver, arc::Host &host, const zipfmt::EntrySelection &selection)
        : command_(command), file_(file), data_(data), resolver_(resolver), host_(host), selection_(selection),
          buffer_(kBlock)
    {
    }

    int32_t run()
    {
        // First the size of what is selected, for the progress.
        uint64_t total = 0;
        bool matched = false;
        {
            CentralDirectory directory(file_);
            CentralEntry e;
            CentralDirectory::Status s;
            while ((s = directory.next(&e)) == CentralDirectory::Status::Entry)
                if (selection_.matches(e.name)) {
                    matched = true;
                    total += e.folder ? 0 : e.size;
                }
            if (s == CentralDirectory::Status::Broken)
                outcome_.fail(ARCHIVER_ERROR_HEADER_BROKEN);
        }
        total_ = total;

        CentralDirectory directory(file_);
        for (;;) {
            CentralEntry e;
            const CentralDirectory::Status s = directory.next(&e);
            if (s != CentralDirectory::Status::Entry)
                break;
            if (!selection_.matches(e.name))
                continue;
            if (!host_.progress(e.name, done_, total_))
                return cancelled();
            command_.say(e.name);
            extract(e);
            if (host_.cancelled())
                return cancelled();
        }
        if (!host_.progress("", total_, total_))
            return cancelled();
        const int32_t links = resolver_.finish();
        if (!matched && !selection_.empty())
            outcome_.fail(ARCHIVER_ERROR_NOT_FIND_FILE);
        if (links != ARCHIVER_OK && links != ARCHIVER_ERROR_UNSAFE_PATH)
            outcome_.fail(links);
        if ((resolver_.refused() > 0 || elsewhere_)
            && (outcome_.result == ARCHIVER_OK || outcome_.result == ARCHIVER_ERROR_NOT_FIND_FILE))
            outcome_.result = ARCHIVER_ERROR_UNSAFE_PATH;
        return outcome_.result;
    }

private:
    int32_t cancelled()
    {
        resolver_.finish();
        return ARCHIVER_ERROR_USER_CANCEL;
    }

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
        std::unique_ptr<EntryStream> stream;
        int32_t error = ARCHIVER_OK;
        bool asked = false;
        for (;;) {
            if (e.encrypted && !password_) {
                if (asked || declined_) {
                    outcome_.fail(ARCHIVER_ERROR_PASSWORD);
                    return nullptr;
                }
                asked = true;
                password_ = host_.password(file_.path(), e.name);
                if (!password_ || password_->empty()) {
                    password_.reset();
                    declined_ = true;  // nobody to ask, or the user said no: no more questions
                    outcome_.fail(ARCHIVER_ERROR_PASSWORD);
                    return nullptr;
                }
            }
            switch (data_.open(e, e.encrypted ? password_->c_str() : nullptr, &stream, &error)) {
            case EntryData::Opened::Ok: return stream;
            case EntryData::Opened::Failed: outcome_.fail(error); return nullptr;
            case EntryData::Opened::WrongPassword:
                if (!e.encrypted) {
                    outcome_.fail(ARCHIVER_ERROR_PASSWORD);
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
                outcome_.fail(in.failure());
                return false;
            }
            if (n == 0)
                return true;
            if (!out.write(buffer_.data(), static_cast<size_t>(n))) {
                outcome_.fail(ARCHIVER_ERROR_CANNOT_WRITE);
                return false;
            }
            done_ += static_cast<uint64_t>(n);
            if (!host_.progress(e.name, done_, total_))
                return false;
        }
    }

    // Absolute names ("/etc/x", "C:/x") land below the destination like any
    // other; the command still reports that the archive held them.
    static bool PointsElsewhere(std::string_view name)
    {
        return (!name.empty() && name[0] == '/')
            || (name.size() >= 2 && name[1] == ':'
                && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')));
    }

    void extract(const CentralEntry &e)
    {
        elsewhere_ = elsewhere_ || PointsElsewhere(e.name);
        if (e.folder) {
            const arc::OutputResolver::Target target = resolver_.place(e.name, true);
            if (target.status == arc::OutputResolver::Status::Ok) {
                const int32_t r = resolver_.makeFolder(target, e.unixMode != 0 ? e.unixMode & 0777 : 0755, e.mtime);
                if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
                    outcome_.fail(r);
            }
            return;
        }
        const arc::OutputResolver::Target target = resolver_.place(e.name);
        if (target.status != arc::OutputResolver::Status::Ok)
            return;  // refused and counted
        const bool present = resolver_.exists(target);
        if (present && host_.overwrite(target.path) != arc::OverwriteDecision::Overwrite)
            return;  // kept (or the user cancelled: the caller sees it)

        const std::unique_ptr<EntryStream> in = openData(e);
        if (!in)
            return;
        if (e.symlink) {
            std::string linkTarget;
            char block[1024];
            int64_t n;
            while ((n = in->read(block, sizeof block)) > 0 && linkTarget.size() <= kLongestLink)
                linkTarget.append(block, static_cast<size_t>(n));
            if (n < 0)
                outcome_.fail(in->failure());
            else if (linkTarget.size() > kLongestLink)
                outcome_.fail(ARCHIVER_ERROR_BROKEN_DATA);
            else
                resolver_.addLink(target, linkTarget, e.mtime, present);
            return;
        }
        std::unique_ptr<arc::OutputFile> out;
        const int32_t created = resolver_.createFile(target, &out);
        if (created != ARCHIVER_OK) {
            if (created != ARCHIVER_ERROR_UNSAFE_PATH)
                outcome_.fail(created);
            return;
        }
        if (!copy(e, *in, *out))
            return;  // the partial file goes with `out`
        if (const int32_t r = out->commit(FileMode(e), e.mtime); r != ARCHIVER_OK)
            outcome_.fail(r);
    }

    const arc::Command &command_;
    const zipfmt::ZipFile &file_;
    EntryData &data_;
    arc::OutputResolver &resolver_;
    arc::Host &host_;
    const zipfmt::EntrySelection &selection_;
    std::vector<char> buffer_;
    std::optional<std::string> password_;
    bool declined_ = false;
    bool elsewhere_ = false;
    Outcome outcome_;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
};

}  // namespace

int32_t Extract(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &paths = line.positionals();
    if (paths.empty() || paths[0].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archivePath = paths[0];
    std::string destination = "./";
    std::vector<std::string> names;
    for (size_t i = 1; i < paths.size(); ++i) {
        if (i == 1 && !paths[i].empty() && paths[i].back() == '/')
            destination = paths[i];
        else
            names.push_back(paths[i]);
    }
    if (const int32_t r = line.readResponseEntries(&names); r != ARCHIVER_OK)
        return r;

    const arc::OverwritePolicy policy = line.has("-n")   ? arc::OverwritePolicy::Never
                                      : line.has("-o") ? arc::OverwritePolicy::Always
                                                       : arc::OverwritePolicy::Ask;
    const bool flatten = line.has("-j");
    const bool dialogs = !line.has("--i");

    std::unique_ptr<zipfmt::ZipFile> file;
    switch (zipfmt::ZipFile::Open(archivePath, &file)) {
    case zipfmt::Probe::Missing: return ARCHIVER_ERROR_ARC_FILE_OPEN;
    case zipfmt::Probe::NotZip: return ARCHIVER_ERROR_NOT_ARC_FILE;
    case zipfmt::Probe::Broken: return ARCHIVER_ERROR_HEADER_BROKEN;
    case zipfmt::Probe::Zip: break;
    }
    int32_t error = ARCHIVER_OK;
    std::unique_ptr<EntryData> data = EntryData::Open(*file, &error);
    if (!data)
        return error;

    const zipfmt::EntrySelection selection(names, true, [&file] {
        std::vector<std::string> all;
        CentralDirectory directory(*file);
        CentralEntry e;
        while (directory.next(&e) == CentralDirectory::Status::Entry)
            all.push_back(e.name);
        return all;
    });
    arc::OutputResolver resolver(destination, flatten ? arc::Layout::Flatten : arc::Layout::KeepFolders);
    if (const int32_t r = resolver.open(); r != ARCHIVER_OK)
        return r;
    arc::Host host = command.host(dialogs, policy);
    Extraction extraction(command, *file, *data, resolver, host, selection);
    return extraction.run();
}

}  // namespace zb::unzip32
