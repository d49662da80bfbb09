#pragma once
// The command line of a module's main entry, its response files, and the
// paths of the commands that work on an archive and a folder.
//
// Tokens: blanks (space, tab, CR, LF) separate tokens. A double quote opens a
// quoted part that runs to the next double quote; the quotes are dropped and
// nothing inside is special. A backslash is an ordinary character, never an
// escape, so "/out/dir/" and "C:\x\" are plain tokens. Quoted and unquoted
// parts that touch form one token (a"b c"d is the token "ab cd"). A double
// quote that is never closed makes the whole line invalid.
//
// Kinds: a token (quoted or not) that begins with "-" is a switch, so
// "-grnew name" and "-fdoc/b.txt" are switches that carry a value. A token
// that begins with "@" names a response file. Everything else, the verb
// included ("x", "a", "d"), is a positional argument in its order; an empty
// quoted token "" is an empty positional.
//
// Response files: UTF-8 text (a leading byte-order mark is dropped), lines
// separated by LF or CR LF, blank lines ignored wherever they are. Each line
// is one entry, optionally in double quotes (the text up to the closing quote
// is taken; an unquoted line loses its surrounding blanks). Entries are names,
// never switches, even when they begin with "-".
//
// Unknown switches are kept and ignored unless a module rejects them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb::arc {

enum class TokenKind { Switch, Response, Positional };

struct Token {
    TokenKind kind = TokenKind::Positional;
    std::string text;  // as written, quotes removed; a response token keeps its "@"
};

// Splits a line into tokens; std::nullopt when a double quote is never closed.
std::optional<std::vector<Token>> Tokenize(std::string_view line);

// Appends the entries of one response file to *entries. ARCHIVER_OK, or
// ARCHIVER_ERROR_RESPONSE_READ when the file is missing or cannot be read.
int32_t ReadResponseFile(const std::string &path, std::vector<std::string> *entries);

// Parses the text of a response file (what ReadResponseFile does after reading).
std::vector<std::string> ParseResponseText(std::string_view text);

class CommandLine {
public:
    // ARCHIVER_OK and *out filled, or ARCHIVER_ERROR_COMMAND for an unclosed quote.
    static int32_t Parse(std::string_view line, CommandLine *out);

    const std::vector<Token> &tokens() const { return tokens_; }
    const std::vector<std::string> &switches() const { return switches_; }
    const std::vector<std::string> &positionals() const { return positionals_; }
    // Paths of the response files, "@" removed, in order.
    const std::vector<std::string> &responseFiles() const { return responseFiles_; }

    // A switch written exactly so: has("-n").
    bool has(std::string_view exact) const;
    // The rest of the last switch that begins with prefix: value("-gr") of
    // "-grnew name" is "new name"; value("--display-dialog=") of
    // "--display-dialog=0" is "0". std::nullopt when no switch begins so.
    std::optional<std::string> value(std::string_view prefix) const;
    // A single-letter switch, alone or bundled: in "-xvaf", letter('x'),
    // letter('v'), letter('a') and letter('f') all hold. Only switches of one
    // "-" followed by ASCII letters alone count ("-z9" and "--x" do not).
    bool letter(char c) const;

    // The entries of every response file, in order, appended to *entries.
    int32_t readResponseEntries(std::vector<std::string> *entries) const;

private:
    std::vector<Token> tokens_;
    std::vector<std::string> switches_;
    std::vector<std::string> positionals_;
    std::vector<std::string> responseFiles_;
};

// The paths of a command that works on an archive and a folder:
//   "<ARC>" ["<FOLDER>/"] [names...] ["@<LIST>"...]
// The path after the archive is the folder when it ends with "/"; otherwise
// it is a name and the folder is the current one. Names are followed by the
// entries of the response files.
struct ArchivePaths {
    std::string archive;
    std::string folder = "./";
    std::vector<std::string> names;
};

// What a command accepts as its archive path, and whether it takes a folder.
struct ArchivePathRules {
    // "" is passed on: the module reports what opening "" gives.
    bool emptyArchive = false;
    // The archive is a file to write: a path ending in "/" is refused.
    bool archiveIsFile = false;
    // The path after the archive may name the folder; without it every path
    // after the archive is a name ("d" takes "dir/" as the member dir/).
    bool folder = true;
};

// Reads them from the positionals, the archive at index `first` (after a
// verb, for the modules that have one). ARCHIVER_OK, ARCHIVER_ERROR_COMMAND
// when there is no archive path or one the rules refuse,
// ARCHIVER_ERROR_ARC_FILE_OPEN when the archive path is a FIFO, a socket or
// a device (IsSpecialFile), or ARCHIVER_ERROR_RESPONSE_READ.
int32_t ReadArchivePaths(const CommandLine &line, size_t first, ArchivePaths *paths, ArchivePathRules rules = {});

}  // namespace zb::arc
