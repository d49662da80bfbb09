/*
 * Makes each entry's extraction decisions by joining an OutputResolver, which places names and
 * makes files, folders and links, with a Host, which reports progress and answers overwrite
 * questions. Every failure goes through fail(), which keeps only the first code. finish() folds
 * that code, the cancel flag, the found flag, the link result and the resolver's refusal counts
 * into the command's one result.
 */
#include "common/Extraction.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zb::arc {

bool SpecialEntryMode(uint32_t mode)
{
    // Only the type bits of the recorded mode are compared. Regular files, folders and links are
    // never special here.
    const mode_t type = static_cast<mode_t>(mode) & S_IFMT;
    return type == S_IFIFO || type == S_IFCHR || type == S_IFBLK || type == S_IFSOCK;
}

void Extraction::passOver(std::string_view name)
{
    // The name still goes through the resolver, so an unsafe name among passed-over entries is
    // counted like any other.
    resolver_.admit(name);
    host_.warning(name, "名前付きパイプ・デバイス・ソケットは展開できないため、飛ばしました。");
}

ExtractionSettings SettingsFromSwitches(const CommandLine &line, std::string destination, bool listed)
{
    ExtractionSettings settings;
    settings.destination = std::move(destination);
    // Each switch is tested on its own. With both "-n" and "-o", "-n" wins because it is tested
    // first.
    settings.layout = line.has("-j") ? Layout::Flatten : Layout::KeepFolders;
    settings.dialogs = !line.has("-i");
    settings.policy = line.has("-n")   ? OverwritePolicy::Never
                    : line.has("-o") ? OverwritePolicy::Always
                                     : OverwritePolicy::Ask;
    settings.listed = listed;
    return settings;
}

Extraction::Extraction(const Command &command, ExtractionSettings settings)
    : listed_(settings.listed),
      resolver_(std::move(settings.destination), settings.layout),
      host_(command.host(settings.dialogs, settings.policy))
{
}

int32_t Extraction::open()
{
    return resolver_.open();
}

void Extraction::folder(std::string_view name, mode_t mode, time_t mtime)
{
    const OutputResolver::Target target = resolver_.place(name, true);
    if (target.status != OutputResolver::Status::Ok)
        return;  // refused and counted
    const int32_t r = resolver_.makeFolder(target, mode, mtime);
    // An unsafe-path code is not recorded as a failure, because the resolver counts it and
    // finish() turns the count into ARCHIVER_ERROR_UNSAFE_PATH. createFile() below follows the
    // same rule.
    if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
        fail(r);
}

std::optional<Extraction::Claim> Extraction::claim(std::string_view name)
{
    Claim claim;
    claim.target = resolver_.place(name);
    if (claim.target.status != OutputResolver::Status::Ok)
        return std::nullopt;  // refused and counted
    // Recorded before the question, so link() can later tell the resolver that an existing entry
    // is being replaced.
    claim.replaces = resolver_.exists(claim.target);
    if (claim.replaces && host_.overwrite(claim.target.path) != OverwriteDecision::Overwrite)
        return std::nullopt;  // kept, or the user cancelled
    return claim;
}

std::unique_ptr<OutputFile> Extraction::createFile(const Claim &claim)
{
    std::unique_ptr<OutputFile> file;
    const int32_t r = resolver_.createFile(claim.target, &file);
    if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
        fail(r);
    return file;
}

std::unique_ptr<OutputFile> Extraction::createFile(std::string_view name)
{
    const std::optional<Claim> c = claim(name);
    return c ? createFile(*c) : nullptr;
}

void Extraction::commit(OutputFile &file, mode_t mode, time_t mtime, int64_t finalSize)
{
    fail(file.commit(mode, mtime, finalSize));
}

void Extraction::link(const Claim &claim, std::string target, time_t mtime)
{
    resolver_.addLink(claim.target, std::move(target), mtime, claim.replaces);
}

void Extraction::copyHardLink(std::string_view name, std::string_view linked, mode_t mode, time_t mtime)
{
    const OutputResolver::Target target = resolver_.place(name);
    if (target.status != OutputResolver::Status::Ok)
        return;  // refused and counted
    const OutputResolver::Target source = resolver_.place(linked);
    // A link naming itself, or one whose source name is not placeable, is dropped without
    // recording a failure.
    if (source.status != OutputResolver::Status::Ok || source.path == target.path)
        return;
    // The source must already be extracted. Otherwise the entry fails with NOT_FIND_FILE and
    // nothing is written.
    const int in = resolver_.openExtracted(source);
    if (in < 0) {
        fail(ARCHIVER_ERROR_NOT_FIND_FILE);
        return;
    }
    // Asked only after the source opened, so the user is never asked about a link that cannot be
    // made.
    if (resolver_.exists(target) && host_.overwrite(target.path) != OverwriteDecision::Overwrite) {
        close(in);
        return;
    }
    std::unique_ptr<OutputFile> file;
    int32_t r = resolver_.createFile(target, &file);
    if (r == ARCHIVER_OK) {
        char buffer[64 * 1024];
        ssize_t n;
        // A write failure sets n to -1, so the single check below reports CANNOT_WRITE for read
        // and write errors alike.
        while ((n = read(in, buffer, sizeof buffer)) > 0)
            if (!file->write(buffer, static_cast<size_t>(n))) {
                n = -1;
                break;
            }
        r = n < 0 ? ARCHIVER_ERROR_CANNOT_WRITE : file->commit(mode, mtime);
    }
    close(in);
    if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
        fail(r);
}

int32_t Extraction::finish()
{
    // The closing total-of-total report goes out only when nothing failed. A cancel answered there
    // is caught by the check below.
    if (!host_.cancelled() && result_ == ARCHIVER_OK)
        host_.progress("", total_, total_);
    const int32_t links = resolver_.finish();
    if (host_.cancelled())
        return ARCHIVER_ERROR_USER_CANCEL;
    if (listed_ && !found_)
        fail(ARCHIVER_ERROR_NOT_FIND_FILE);
    if (links != ARCHIVER_OK && links != ARCHIVER_ERROR_UNSAFE_PATH)
        fail(links);
    // Example: with one relocated entry and no failure the result becomes UNSAFE_PATH. A CRC
    // failure recorded earlier stays, since only OK and NOT_FIND_FILE are replaced.
    if ((resolver_.refused() > 0 || resolver_.relocated() > 0)
        && (result_ == ARCHIVER_OK || result_ == ARCHIVER_ERROR_NOT_FIND_FILE))
        result_ = ARCHIVER_ERROR_UNSAFE_PATH;
    return result_;
}

}  // namespace zb::arc
