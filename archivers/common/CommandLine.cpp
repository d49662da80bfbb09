/*
 * Turns a command line into tokens, sorts them by their first character into switches, response
 * files and positionals, and reads response files into lists of names. CommandLine::Parse is the
 * entry point; ReadArchivePaths then takes the archive, an optional folder and names from the
 * positionals and appends every response file's entries after them.
 */
#include "common/CommandLine.h"

#include "common/FileIo.h"

#include <archiver_api.h>

#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::arc {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Judged on the text with quotes removed, so a quoted "-x" is still a switch.
TokenKind KindOf(const std::string &text)
{
    if (!text.empty() && text[0] == '-')
        return TokenKind::Switch;
    if (!text.empty() && text[0] == '@')
        return TokenKind::Response;
    return TokenKind::Positional;
}

// A regular file read whole; false when it is missing, not a file, or unreadable.
bool ReadWholeFile(const std::string &path, std::string *text)
{
    // O_NONBLOCK keeps open from blocking on a FIFO; fstat then refuses anything but a regular
    // file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // never waits on a FIFO
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // 0 is end of file and succeeds; any other error fails, and ReadResponseFile then
            // discards the partial text.
            ok = n == 0;
            break;
        }
        text->append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

}  // namespace

std::optional<std::vector<Token>> Tokenize(std::string_view line)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        std::string text;
        while (i < line.size() && !IsBlank(line[i])) {
            // Example a"b c"d: 'a' is copied, the quoted part adds "b c", then 'd', giving "ab
            // cd"; blanks inside quotes do not end the token.
            if (line[i] == '"') {
                const size_t close = line.find('"', i + 1);
                if (close == std::string_view::npos)
                    return std::nullopt;
                text.append(line.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                text.push_back(line[i++]);
            }
        }
        // A bare "" ends here with empty text and becomes an empty positional.
        Token token;
        token.kind = KindOf(text);
        token.text = std::move(text);
        tokens.push_back(std::move(token));
    }
    return tokens;
}

std::vector<std::string> ParseResponseText(std::string_view text)
{
    // The byte-order mark is dropped only at the very start of the text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::string> entries;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // Trimming also removes the CR of a CR LF line; without a further LF the rest of the text
        // is the last line.
        std::string_view line = TrimBlanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty())
            continue;
        // Only the text up to the closing quote is kept, so "a b" x gives a b; with no closing
        // quote the rest after the opening quote is taken.
        if (line.front() == '"') {
            line.remove_prefix(1);
            const size_t close = line.find('"');
            if (close != std::string_view::npos)
                line = line.substr(0, close);
        }
        entries.emplace_back(line);
    }
    return entries;
}

int32_t ReadResponseFile(const std::string &path, std::vector<std::string> *entries)
{
    std::string text;
    if (!ReadWholeFile(path, &text))
        return ARCHIVER_ERROR_RESPONSE_READ;
    std::vector<std::string> parsed = ParseResponseText(text);
    entries->insert(entries->end(), std::make_move_iterator(parsed.begin()),
                    std::make_move_iterator(parsed.end()));
    return ARCHIVER_OK;
}

int32_t CommandLine::Parse(std::string_view line, CommandLine *out)
{
    std::optional<std::vector<Token>> tokens = Tokenize(line);
    if (!tokens)
        return ARCHIVER_ERROR_COMMAND;
    CommandLine result;
    for (const Token &token : *tokens) {
        switch (token.kind) {
        case TokenKind::Switch: result.switches_.push_back(token.text); break;
        // substr(1) drops the "@"; "@" alone gives an empty path, which fails when read.
        case TokenKind::Response: result.responseFiles_.push_back(token.text.substr(1)); break;
        case TokenKind::Positional: result.positionals_.push_back(token.text); break;
        }
    }
    // *out is replaced only here, so an unclosed quote leaves it untouched.
    result.tokens_ = std::move(*tokens);
    *out = std::move(result);
    return ARCHIVER_OK;
}

bool CommandLine::has(std::string_view exact) const
{
    for (const std::string &s : switches_)
        if (s == exact)
            return true;
    return false;
}

std::optional<std::string> CommandLine::value(std::string_view prefix) const
{
    // Searched from the last switch, so in "-gra -grb" value("-gr") is "b".
    for (auto it = switches_.rbegin(); it != switches_.rend(); ++it)
        if (it->size() >= prefix.size() && it->compare(0, prefix.size(), prefix) == 0)
            return it->substr(prefix.size());
    return std::nullopt;
}

bool CommandLine::letter(char c) const
{
    for (const std::string &s : switches_) {
        // "-" alone and switches starting "--" never count as letters.
        if (s.size() < 2 || s[1] == '-')
            continue;
        bool letters = true;
        bool found = false;
        for (size_t i = 1; i < s.size(); ++i) {
            const char x = s[i];
            // One non-letter spoils the whole switch, so "-z9" answers false even for 'z'.
            if (!((x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'))) {
                letters = false;
                break;
            }
            found = found || x == c;
        }
        if (letters && found)
            return true;
    }
    return false;
}

int32_t CommandLine::readResponseEntries(std::vector<std::string> *entries) const
{
    // Stops at the first file that cannot be read; entries of earlier files stay appended.
    for (const std::string &path : responseFiles_) {
        const int32_t result = ReadResponseFile(path, entries);
        if (result != ARCHIVER_OK)
            return result;
    }
    return ARCHIVER_OK;
}

int32_t ReadArchivePaths(const CommandLine &line, size_t first, ArchivePaths *paths, ArchivePathRules rules)
{
    const std::vector<std::string> &args = line.positionals();
    if (args.size() <= first)
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archive = args[first];
    // Example: with archiveIsFile, "out/" is refused as a command error; "" passes only with
    // emptyArchive.
    if ((archive.empty() && !rules.emptyArchive) || (rules.archiveIsFile && !archive.empty() && archive.back() == '/'))
        return ARCHIVER_ERROR_COMMAND;
    // A FIFO, socket or device is no archive, and opening one could wait for
    // ever: refused here, before any command opens it.
    if (IsSpecialFile(archive))
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    paths->archive = archive;
    for (size_t i = first + 1; i < args.size(); ++i) {
        // Only the path right after the archive can be the folder: "a.zip out/ b/" gives folder
        // "out/" and the name "b/".
        if (rules.folder && i == first + 1 && !args[i].empty() && args[i].back() == '/')
            paths->folder = args[i];
        else
            paths->names.push_back(args[i]);
    }
    // Response entries come after the names from the line itself.
    return line.readResponseEntries(&paths->names);
}

}  // namespace zb::arc
