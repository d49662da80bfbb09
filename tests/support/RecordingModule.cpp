// The recording module: an archiver module for tests. Copied under any roster
// name, it exports every function of every prefix, appends each call to the
// log named by $ZB_RECORDER_LOG, and answers as the script named by
// $ZB_RECORDER_SCRIPT says. The script is read afresh at every call, so a
// test can change the answers between calls.
//
// Script lines (fields separated by tabs; '#' starts a comment line):
//   result <Function> <value> [<text>]   the answer of <Function> when one of
//                                         its text arguments (or "mode=<n>" of
//                                         CheckArchive) contains <text>, or
//                                         always; the last line that matches wins
//   entry <Prefix> <archive text> <name> <original> <compressed> <date> <time> <attribute> <mode>
//                                         an entry listed by the archive whose
//                                         path contains <archive text>
//   text <Function> <text>               the password that <Function> (a password
//                                         function: Yz1PasswordDialog) gives back
//                                         when it answers 0; may be empty. Without
//                                         such a line it gives "recorded"
//   create <Function> <1|0> [<path>]     whether <Function>'s main entry, when it
//                                         answers 0, makes (touches) the archive
//                                         its command line names first, or <path>
//   callback <Function> progress <entry> <done> <total>
//   callback <Function> password <archive> <entry> [<buffer size>]
//   callback <Function> overwrite <path>
//                                         a host callback that the main entry
//                                         <Function> (e.g. UnZip) makes while it
//                                         runs, in script order, with the owner
//                                         it was given; the password buffer holds
//                                         256 bytes unless a size is given
// Unscripted calls answer 0 (OpenArchive: a handle over the scripted entries).
//
// Host callbacks: <Prefix>SetHostCallbacks keeps a copy of the table, as a
// real module does. Each scripted callback is logged as a line "callback"
// with function=, kind=, its arguments, and answer= (the callback's return
// value, or "none" when no table or no such callback is registered); a
// password line also logs password= (the buffer's text afterwards). As a
// real module does, the main entry stops at a progress callback that answers
// non-zero or an overwrite question answered with cancel (5), skips the
// callbacks after it and returns ARCHIVER_ERROR_USER_CANCEL instead of its
// scripted result.
//
// Log lines: the function name, then key=value fields, tab-separated, with
// backslash, tab, CR and LF escaped as \\ \t \r \n. The main entry logs the
// command line and the text of each "@file" it names, read at call time,
// after the callbacks it made.

#include <archiver_api.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ScriptedEntry {
    std::string archiveText;
    std::string name;
    uint32_t original = 0;
    uint32_t compressed = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    std::string attribute;
    std::string mode;
};

struct Handle {
    static constexpr uint32_t kMagic = 0x5A42524D;  // "ZBRM"
    uint32_t magic = kMagic;
    std::string prefix;
    std::string archive;
    std::vector<ScriptedEntry> entries;
    size_t next = 0;
    bool delivered = false;
};

std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        fields.push_back(field);
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

std::vector<std::vector<std::string>> ReadScript()
{
    std::vector<std::vector<std::string>> lines;
    const char *path = std::getenv("ZB_RECORDER_SCRIPT");
    if (path == nullptr)
        return lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        lines.push_back(SplitTabs(line));
    }
    return lines;
}

// The text a password function gives back: the last "text" line for it.
std::string ScriptedText(const char *function, const std::string &fallback)
{
    std::string text = fallback;
    for (const auto &fields : ReadScript()) {
        if (fields.size() >= 2 && fields[0] == "text" && fields[1] == function)
            text = fields.size() > 2 ? fields[2] : std::string();
    }
    return text;
}

// The scripted answer of a function whose text arguments are given.
long long Answer(const char *function, std::initializer_list<const char *> texts, long long fallback)
{
    long long answer = fallback;
    for (const auto &fields : ReadScript()) {
        if (fields.size() < 3 || fields[0] != "result" || fields[1] != function)
            continue;
        bool matches = fields.size() < 4 || fields[3].empty();
        for (const char *text : texts) {
            if (!matches && text != nullptr && std::strstr(text, fields[3].c_str()) != nullptr)
                matches = true;
        }
        if (matches)
            answer = std::strtoll(fields[2].c_str(), nullptr, 0);
    }
    return answer;
}

std::string Escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Pointer(const void *p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return p == nullptr ? std::string("0") : std::string(text);
}

void Log(const char *function, const std::vector<std::pair<std::string, std::string>> &fields)
{
    const char *path = std::getenv("ZB_RECORDER_LOG");
    if (path == nullptr)
        return;
    std::string line = function;
    for (const auto &[key, value] : fields)
        line += "\t" + key + "=" + Escape(value);
    line += "\n";
    if (FILE *log = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), log);
        std::fclose(log);
    }
}

std::string Text(const char *text)
{
    return text != nullptr ? std::string(text) : std::string("(null)");
}

// The "@file" arguments of a command line and what each file holds now.
std::vector<std::pair<std::string, std::string>> ResponseFiles(const char *commandLine)
{
    std::vector<std::pair<std::string, std::string>> fields;
    if (commandLine == nullptr)
        return fields;
    const std::string line = commandLine;
    for (size_t at = line.find("\"@"); at != std::string::npos; at = line.find("\"@", at + 2)) {
        const size_t close = line.find('"', at + 2);
        if (close == std::string::npos)
            break;
        const std::string file = line.substr(at + 2, close - at - 2);
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        if (in)
            text << in.rdbuf();
        fields.emplace_back("rsp", in ? text.str() : std::string("<missing>"));
    }
    return fields;
}

// The table registered last with SetHostCallbacks; each copy of this file
// loaded under another roster name keeps its own.
ArchiverHostCallbacks g_callbacks{};
bool g_registered = false;

void Register(const ArchiverHostCallbacks *callbacks)
{
    g_callbacks = ArchiverHostCallbacks{};
    g_registered = callbacks != nullptr;
    if (callbacks == nullptr)
        return;
    // A table that gives no size is taken whole, a shorter one as far as it goes.
    const size_t size = callbacks->size == 0 ? sizeof g_callbacks : std::min<size_t>(callbacks->size, sizeof g_callbacks);
    std::memcpy(&g_callbacks, callbacks, size);
}

uint64_t Number(const std::vector<std::string> &fields, size_t index)
{
    return index < fields.size() ? std::strtoull(fields[index].c_str(), nullptr, 0) : 0;
}

std::string Field(const std::vector<std::string> &fields, size_t index)
{
    return index < fields.size() ? fields[index] : std::string();
}

// Makes the scripted callbacks of a main entry; false when one of them
// cancelled the command.
bool PlayCallbacks(const char *function, void *owner)
{
    for (const auto &fields : ReadScript()) {
        if (fields.size() < 3 || fields[0] != "callback" || fields[1] != function)
            continue;
        const std::string &kind = fields[2];
        std::vector<std::pair<std::string, std::string>> logged{{"function", function}, {"kind", kind}};
        std::string answer = "none";
        bool cancelled = false;
        if (kind == "progress") {
            const std::string entry = Field(fields, 3);
            const uint64_t done = Number(fields, 4);
            const uint64_t total = Number(fields, 5);
            logged.insert(logged.end(), {{"entry", entry}, {"done", std::to_string(done)},
                                         {"total", std::to_string(total)}});
            if (g_registered && g_callbacks.progress != nullptr) {
                const int32_t value = g_callbacks.progress(g_callbacks.context, owner, entry.c_str(), done, total);
                answer = std::to_string(value);
                cancelled = value != 0;
            }
        } else if (kind == "password") {
            const std::string archive = Field(fields, 3);
            const std::string entry = Field(fields, 4);
            const uint64_t size = fields.size() > 5 && !fields[5].empty() ? Number(fields, 5) : 256;
            std::vector<char> buffer(size + 1, '\0');  // one more: the text below always ends
            logged.insert(logged.end(), {{"archive", archive}, {"entry", entry}, {"size", std::to_string(size)}});
            if (g_registered && g_callbacks.password != nullptr) {
                answer = std::to_string(g_callbacks.password(g_callbacks.context, owner, archive.c_str(), entry.c_str(),
                                                             buffer.data(), static_cast<uint32_t>(size)));
            }
            logged.emplace_back("password", std::string(buffer.data()));
        } else if (kind == "overwrite") {
            const std::string path = Field(fields, 3);
            logged.emplace_back("path", path);
            if (g_registered && g_callbacks.overwrite != nullptr) {
                const int32_t value = g_callbacks.overwrite(g_callbacks.context, owner, path.c_str());
                answer = std::to_string(value);
                cancelled = value == ARCHIVER_OVERWRITE_CANCEL;
            }
        }
        logged.emplace_back("owner", Pointer(owner));
        logged.emplace_back("answer", answer);
        Log("callback", logged);
        if (cancelled)
            return false;
    }
    return true;
}

// The first quoted argument of a command line that is no switch and no
// response file: the archive of an archive-making command.
std::string FirstQuotedPath(const char *commandLine)
{
    const std::string line = commandLine != nullptr ? commandLine : "";
    for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open + 1)) {
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos)
            break;
        const std::string text = line.substr(open + 1, close - open - 1);
        if (!text.empty() && text[0] != '-' && text[0] != '@')
            return text;
        open = close;
    }
    return {};
}

// "create <Function> <1|0> [<path>]": the main entry makes (or touches) the
// archive it names, or the path given, as an archive-making module would;
// the last line wins. The path to make; empty when nothing is made.
std::string MadeByCall(const char *function, const char *commandLine)
{
    std::string made;
    for (const auto &fields : ReadScript()) {
        if (fields.size() >= 3 && fields[0] == "create" && fields[1] == function)
            made = fields[2] != "1" ? std::string() : fields.size() >= 4 && !fields[3].empty() ? fields[3] : FirstQuotedPath(commandLine);
    }
    return made;
}

void TouchArchive(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0)
        return;
    ::futimens(fd, nullptr);  // now, even when the file existed
    ::close(fd);
}

int32_t MainEntry(const char *function, void *owner, const char *commandLine)
{
    int32_t result = static_cast<int32_t>(Answer(function, {commandLine}, 0));
    if (!PlayCallbacks(function, owner))
        result = ARCHIVER_ERROR_USER_CANCEL;
    if (result == 0) {
        const std::string made = MadeByCall(function, commandLine);
        if (!made.empty())
            TouchArchive(made);
    }
    std::vector<std::pair<std::string, std::string>> fields{
        {"owner", Pointer(owner)}, {"cmd", Text(commandLine)}};
    for (auto &field : ResponseFiles(commandLine))
        fields.push_back(std::move(field));
    fields.emplace_back("result", std::to_string(result));
    Log(function, fields);
    return result;
}

int32_t PathCall(const char *function, const char *path, long long fallback,
                 std::vector<std::pair<std::string, std::string>> extra = {})
{
    // Besides the path, "key=value" of each extra argument can be matched.
    std::vector<std::string> texts;
    for (const auto &[key, value] : extra)
        texts.push_back(key + "=" + value);
    const char *extraText = texts.empty() ? nullptr : texts.front().c_str();
    const int32_t result = static_cast<int32_t>(Answer(function, {path, extraText}, fallback));
    std::vector<std::pair<std::string, std::string>> fields{{"path", Text(path)}};
    for (auto &field : extra)
        fields.push_back(std::move(field));
    fields.emplace_back("result", std::to_string(result));
    Log(function, fields);
    return result;
}

int32_t SimpleCall(const char *function, std::vector<std::pair<std::string, std::string>> fields,
                   long long fallback)
{
    const int32_t result = static_cast<int32_t>(Answer(function, {}, fallback));
    fields.emplace_back("result", std::to_string(result));
    Log(function, fields);
    return result;
}

Handle *Open(const char *prefix, const char *function, void *owner, const char *path, uint32_t mode)
{
    const bool fails = Answer(function, {path}, 0) != 0;
    Handle *handle = nullptr;
    if (!fails && path != nullptr) {
        handle = new Handle;
        handle->prefix = prefix;
        handle->archive = path;
        for (const auto &fields : ReadScript()) {
            if (fields.size() < 11 || fields[0] != "entry" || fields[1] != prefix)
                continue;
            if (handle->archive.find(fields[2]) == std::string::npos)
                continue;
            ScriptedEntry entry;
            entry.name = fields[3];
            entry.original = static_cast<uint32_t>(std::strtoul(fields[4].c_str(), nullptr, 0));
            entry.compressed = static_cast<uint32_t>(std::strtoul(fields[5].c_str(), nullptr, 0));
            entry.date = static_cast<uint16_t>(std::strtoul(fields[6].c_str(), nullptr, 0));
            entry.time = static_cast<uint16_t>(std::strtoul(fields[7].c_str(), nullptr, 0));
            entry.attribute = fields[8];
            entry.mode = fields[9];
            handle->entries.push_back(entry);
        }
    }
    Log(function, {{"owner", Pointer(owner)}, {"path", Text(path)}, {"mode", std::to_string(mode)},
                   {"handle", handle != nullptr ? std::string("set") : std::string("0")}});
    return handle;
}

Handle *Valid(void *handle)
{
    auto *h = static_cast<Handle *>(handle);
    return h != nullptr && h->magic == Handle::kMagic ? h : nullptr;
}

void Fill(const ScriptedEntry &entry, ArchiveEntryRecord *record)
{
    std::memset(record, 0, sizeof *record);
    record->originalSize = entry.original;
    record->compressedSize = entry.compressed;
    record->date = entry.date;
    record->time = entry.time;
    std::strncpy(record->fileName, entry.name.c_str(), ARCHIVER_NAME_SIZE - 1);
    std::strncpy(record->attribute, entry.attribute.c_str(), sizeof record->attribute);
    std::strncpy(record->mode, entry.mode.c_str(), sizeof record->mode);
}

int32_t Find(const char *function, void *handle, ArchiveEntryRecord *record, bool first)
{
    Handle *h = Valid(handle);
    int32_t result = ARCHIVER_ERROR_HANDLE;
    if (h != nullptr && record != nullptr) {
        if (first)
            h->next = 0;
        if (h->next < h->entries.size()) {
            Fill(h->entries[h->next++], record);
            result = ARCHIVER_FIND_DELIVERED;
        } else {
            result = ARCHIVER_FIND_END;
        }
        // A scripted answer (a wrong password, say) replaces what was found.
        result = static_cast<int32_t>(Answer(function, {}, result));
    }
    Log(function, {{"handle", h != nullptr ? std::string("set") : std::string("0")},
                   {"result", std::to_string(result)}});
    return result;
}

uint64_t Total(void *handle, bool compressed)
{
    uint64_t total = 0;
    if (Handle *h = Valid(handle)) {
        for (const ScriptedEntry &entry : h->entries)
            total += compressed ? entry.compressed : entry.original;
    }
    return total;
}

int32_t Close(const char *function, void *handle)
{
    Handle *h = Valid(handle);
    Log(function, {{"handle", h != nullptr ? std::string("set") : std::string("0")}});
    if (h != nullptr) {
        h->magic = 0;
        delete h;
    }
    return 0;
}

}  // namespace

#define ZB_RECORD_PREFIX(P)                                                                      \
    int32_t P(void *owner, const char *cmdLine, char *, uint32_t)                                \
    {                                                                                            \
        return MainEntry(#P, owner, cmdLine);                                                    \
    }                                                                                            \
    int32_t P##CheckArchive(const char *path, int32_t mode)                                      \
    {                                                                                            \
        return PathCall(#P "CheckArchive", path, 0, {{"mode", std::to_string(mode)}});           \
    }                                                                                            \
    uint16_t P##GetVersion(void)                                                                 \
    {                                                                                            \
        return static_cast<uint16_t>(SimpleCall(#P "GetVersion", {}, 0));                        \
    }                                                                                            \
    int32_t P##SetCursorMode(int32_t on)                                                         \
    {                                                                                            \
        return SimpleCall(#P "SetCursorMode", {{"on", std::to_string(on)}}, 0);                  \
    }                                                                                            \
    int32_t P##GetFileCount(const char *path)                                                    \
    {                                                                                            \
        return PathCall(#P "GetFileCount", path, 0);                                             \
    }                                                                                            \
    void *P##OpenArchive(void *owner, const char *path, uint32_t mode)                           \
    {                                                                                            \
        return Open(#P, #P "OpenArchive", owner, path, mode);                                    \
    }                                                                                            \
    int32_t P##FindFirst(void *handle, const char *, ArchiveEntryRecord *record)                 \
    {                                                                                            \
        return Find(#P "FindFirst", handle, record, true);                                       \
    }                                                                                            \
    int32_t P##FindNext(void *handle, ArchiveEntryRecord *record)                                \
    {                                                                                            \
        return Find(#P "FindNext", handle, record, false);                                       \
    }                                                                                            \
    uint32_t P##GetArcOriginalSize(void *handle)                                                 \
    {                                                                                            \
        return static_cast<uint32_t>(Total(handle, false));                                      \
    }                                                                                            \
    uint32_t P##GetArcCompressedSize(void *handle)                                               \
    {                                                                                            \
        return static_cast<uint32_t>(Total(handle, true));                                       \
    }                                                                                            \
    int32_t P##GetArcOriginalSizeEx(void *handle, int64_t *size)                                 \
    {                                                                                            \
        if (Valid(handle) == nullptr || size == nullptr)                                         \
            return 0;                                                                            \
        *size = static_cast<int64_t>(Total(handle, false));                                      \
        return 1;                                                                                \
    }                                                                                            \
    int32_t P##GetArcCompressedSizeEx(void *handle, int64_t *size)                               \
    {                                                                                            \
        if (Valid(handle) == nullptr || size == nullptr)                                         \
            return 0;                                                                            \
        *size = Answer(#P "GetArcCompressedSizeEx", {}, static_cast<long long>(Total(handle, true))); \
        return 1;                                                                                \
    }                                                                                            \
    int32_t P##GetEntrySizesEx(void *handle, int64_t *original, int64_t *compressed)             \
    {                                                                                            \
        Handle *h = Valid(handle);                                                               \
        if (h == nullptr || h->next == 0 || original == nullptr || compressed == nullptr)        \
            return 0;                                                                            \
        *original = h->entries[h->next - 1].original;                                            \
        *compressed = h->entries[h->next - 1].compressed;                                        \
        return 1;                                                                                \
    }                                                                                            \
    int32_t P##CloseArchive(void *handle)                                                        \
    {                                                                                            \
        return Close(#P "CloseArchive", handle);                                                 \
    }                                                                                            \
    int32_t P##SetHostCallbacks(const ArchiverHostCallbacks *callbacks)                          \
    {                                                                                            \
        Register(callbacks);                                                                     \
        return SimpleCall(#P "SetHostCallbacks",                                                 \
                          {{"callbacks", callbacks != nullptr ? "set" : "0"}}, 0);               \
    }

ZB_RECORD_PREFIX(Unlha)
ZB_RECORD_PREFIX(UnZip)
ZB_RECORD_PREFIX(Zip)
ZB_RECORD_PREFIX(Cab)
ZB_RECORD_PREFIX(Tar)
ZB_RECORD_PREFIX(Bga)
ZB_RECORD_PREFIX(Unrar)
ZB_RECORD_PREFIX(Yz1)
ZB_RECORD_PREFIX(SevenZip)

int32_t TarGetArchiveType(const char *path)
{
    return PathCall("TarGetArchiveType", path, 0);
}

int32_t SevenZipGetArchiveType(const char *path)
{
    return PathCall("SevenZipGetArchiveType", path, 0);
}

int32_t Yz1SetDefaultPassword(void *handle, const char *password)
{
    return SimpleCall("Yz1SetDefaultPassword",
                      {{"handle", Valid(handle) != nullptr ? "set" : "0"}, {"password", Text(password)}}, 0);
}

int32_t Yz1GetDefaultPassword(void *handle, char *buffer, uint32_t size)
{
    const int32_t result = SimpleCall("Yz1GetDefaultPassword",
                                      {{"handle", Valid(handle) != nullptr ? "set" : "0"},
                                       {"size", std::to_string(size)}}, 1);
    if (result == 0 && buffer != nullptr && size > 0)
        std::snprintf(buffer, size, "%s", "recorded");
    return result;
}

int32_t Yz1PasswordDialog(void *owner, char *buffer, uint32_t size)
{
    const int32_t result = SimpleCall("Yz1PasswordDialog",
                                      {{"owner", Pointer(owner)}, {"size", std::to_string(size)}}, 1);
    if (result == 0 && buffer != nullptr && size > 0)
        std::snprintf(buffer, size, "%s", ScriptedText("Yz1PasswordDialog", "recorded").c_str());
    return result;
}
