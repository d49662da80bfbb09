// The extractor stub: a Windows program that carries an archive behind
// itself and extracts it. With a window it shows the archive's name, asks
// where to extract (the program's folder by default), shows the progress
// with a cancel button, asks before replacing a file and ends with a short
// report. Quiet for scripts and installers:
//
//   x.exe /S [/P=<password>] [/D=<folder>]
//
// /S extracts without any window or question (existing files are
// replaced); /D=, last on the line and unquoted, names the destination.
// The exit code is 0 only when every member was extracted and checked.

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "SfxExtractor.h"

#include <string>
#include <vector>

namespace {

using zb::sfx::ExtractReport;
using zb::sfx::ExtractStatus;

// Copies each UTF-16 code unit unchanged, since wchar_t is 16 bits on Windows and both strings
// hold the same units.
std::wstring Wide(const std::u16string &text)
{
    return std::wstring(text.begin(), text.end());
}

// The reverse of Wide: the same units copied back one for one.
std::u16string Utf16(const std::wstring &text)
{
    return std::u16string(text.begin(), text.end());
}

// Converts in two passes: the first asks for the length in wide characters, the second fills a
// string of exactly that size. Empty input or a failed conversion (length 0) gives an empty
// string.
std::wstring FromCodePage(const std::string &bytes, UINT codePage)
{
    if (bytes.empty())
        return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
    return text;
}

// Reads the program's own file, which carries the archive behind the executable, at whatever
// offset the extractor asks for.
class OwnFile final : public zb::sfx::FileReader {
public:
    // Opens the file for reading and lets others read it too. If the open fails, the handle stays
    // invalid and size() reports 0.
    explicit OwnFile(const std::wstring &path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr))
    {
        LARGE_INTEGER size{};
        if (handle_ != INVALID_HANDLE_VALUE && GetFileSizeEx(handle_, &size))
            size_ = static_cast<uint64_t>(size.QuadPart);
    }
    ~OwnFile() override
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    uint64_t size() const override { return size_; }
    // Reads exactly size bytes or fails. A read that returns no bytes, as at the end of the file,
    // counts as failure, so the loop cannot spin.
    bool readAt(uint64_t offset, void *data, size_t size) override
    {
        auto *out = static_cast<char *>(data);
        while (size > 0) {
            // The handle is opened without FILE_FLAG_OVERLAPPED, so the OVERLAPPED offset only
            // picks the position and the call still waits for the data. An offset of 0x100000010
            // splits into Offset 0x10 and OffsetHigh 1.
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD got = 0;
            // Each call reads at most 1 GiB, so the count always fits a DWORD; a 3 GiB request
            // takes at least three passes.
            const DWORD chunk = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
            if (!ReadFile(handle_, out, chunk, &got, &at) || got == 0)
                return false;
            out += got;
            offset += got;
            size -= got;
        }
        return true;
    }

private:
    HANDLE handle_;
    uint64_t size_ = 0;
};

// The window, while it is up.
struct Ui {
    HWND window = nullptr;
    HWND destination = nullptr;
    HWND browse = nullptr;
    HWND extract = nullptr;
    HWND cancel = nullptr;
    HWND progress = nullptr;
    HWND status = nullptr;
    // True only while Extract is inside Run. During that time the cancel button and the close box
    // set cancelled instead of destroying the window.
    bool running = false;
    // Read by Target::progress after each pump of messages; once it is set, progress returns
    // false.
    bool cancelled = false;
    bool closed = false;
};

// Declared ahead because Target::password calls it and the prompt code comes later in the file.
std::optional<std::wstring> AskPassword(HWND owner, bool retry);

// A password as the bytes an archive may have been made with: UTF-8 (our
// own tools) and the Windows code page of Japan.
std::vector<std::string> PasswordBytes(const std::wstring &password)
{
    // UTF-8 is converted first, so it is the first form in the list.
    std::vector<std::string> forms;
    for (const UINT codePage : {UINT{CP_UTF8}, UINT{932}}) {
        const int n = WideCharToMultiByte(codePage, 0, password.data(), static_cast<int>(password.size()), nullptr, 0,
                                          nullptr, nullptr);
        std::string bytes(static_cast<size_t>(std::max(n, 0)), '\0');
        WideCharToMultiByte(codePage, 0, password.data(), static_cast<int>(password.size()), bytes.data(), n, nullptr,
                            nullptr);
        // When both encodings give the same bytes, as with a plain ASCII password such as "abc",
        // only one form is kept. An empty password gives a single empty form.
        if (forms.empty() || forms.front() != bytes)
            forms.push_back(bytes);
    }
    return forms;
}

// Receives the extractor's calls for one run: names to decode, folders to make, files to write,
// progress and password requests. Files are written in the order beginFile, writeFile as often as
// needed, then endFile. final_, temporary_ and file_ describe the one file open at a time across
// those calls.
class Target final : public zb::sfx::ExtractionTarget {
public:
    Target(std::wstring folder, bool quiet, std::optional<std::wstring> password, Ui *ui)
        : folder_(std::move(folder)), quiet_(quiet), password_(std::move(password)), ui_(ui)
    {
    }

    // A UTF-16 path in the header wins. Otherwise the header's declared encoding picks the code
    // page; a CodePage entry with code page 0, or any other encoding, falls back to 932.
    std::u16string decodeName(const zb::lzh::Header &header) override
    {
        using zb::lzh::NameEncoding;
        if (!header.utf16Path.empty())
            return header.utf16Path;
        UINT codePage = 932;
        if (header.nameEncoding == NameEncoding::Utf8)
            codePage = CP_UTF8;
        else if (header.nameEncoding == NameEncoding::CodePage && header.codePage != 0)
            codePage = header.codePage;
        return Utf16(FromCodePage(header.path, codePage));
    }
    std::u16string decodeUtf8(const std::string &name) override { return Utf16(FromCodePage(name, CP_UTF8)); }
    std::u16string decodeCp932(const std::string &name) override { return Utf16(FromCodePage(name, 932)); }
    // Creates each level below the destination in turn. A level that already exists is accepted
    // only if it is a folder, so a file of that name makes the call fail.
    bool makeFolder(const std::vector<std::u16string> &components) override
    {
        std::wstring path = folder_;
        for (const std::u16string &component : components) {
            path += L'\\' + Wide(component);
            if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
            const DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return false;
        }
        return true;
    }
    // True for either a file or a folder at that path.
    bool exists(const std::vector<std::u16string> &components) override
    {
        return GetFileAttributesW(pathOf(components).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // In quiet mode every replacement is allowed. Otherwise only a Yes in the message box allows
    // it; the box is owned by the main window when there is one.
    bool mayOverwrite(const std::vector<std::u16string> &components) override
    {
        if (quiet_)
            return true;
        const std::wstring text = L"\u300C" + pathOf(components)
            + L"\u300D\u306F\u65E2\u306B\u3042\u308A\u307E\u3059\u3002\r\n\u4E0A\u66F8\u304D\u3057\u307E\u3059\u304B\uFF1F";
        return MessageBoxW(ui_ ? ui_->window : nullptr, text.c_str(), kTitle, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    bool beginFile(const std::vector<std::u16string> &components) override
    {
        // A new file is written under its own name (and removed if it fails
        // its check); one that replaces a file goes to a temporary name
        // first, so that the old one stays until the new one is good.
        final_ = pathOf(components);
        // This check decides both the name and the creation mode. CREATE_NEW fails rather than
        // overwrite a file that has appeared since the check. CREATE_ALWAYS truncates any file
        // already at the part name.
        const bool replacing = GetFileAttributesW(final_.c_str()) != INVALID_FILE_ATTRIBUTES;
        temporary_ = replacing ? final_ + L".zbsfx-part" : final_;
        file_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, replacing ? CREATE_ALWAYS : CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        return file_ != INVALID_HANDLE_VALUE;
    }
    bool writeFile(const uint8_t *data, size_t size) override
    {
        DWORD written = 0;
        // A short write counts as failure, just like a failed call.
        return WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    }
    bool endFile(bool keep, std::optional<int64_t> modificationTime, uint16_t attributes) override
    {
        // The time is set while the handle is still open, because SetFileTime needs it. It is
        // skipped for a file that is being thrown away.
        if (keep && modificationTime) {
            // Unix seconds to the FILETIME count of 100 ns since 1601.
            const uint64_t ticks = static_cast<uint64_t>(*modificationTime + 11644473600LL) * 10000000ULL;
            FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
            SetFileTime(file_, nullptr, nullptr, &time);
        }
        const bool closed = CloseHandle(file_) != 0;
        file_ = INVALID_HANDLE_VALUE;
        // For a new file the temporary name is the final name, so a failed check removes the file
        // itself. For a replacement only the part file is removed and the old file is untouched.
        if (!keep || !closed) {
            DeleteFileW(temporary_.c_str());
            return false;
        }
        // The part file replaces the old file in one move. If the move fails, the old file stays
        // and the part file is removed.
        if (temporary_ != final_ && !MoveFileExW(temporary_.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            DeleteFileW(temporary_.c_str());
            return false;
        }
        // Only the read-only and hidden bits are carried over, and only after the file has its
        // final name. With neither bit set, the file keeps the attributes it was created with.
        const DWORD kept = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        if (kept != 0)
            SetFileAttributesW(final_.c_str(), kept);
        return true;
    }
    bool progress(uint64_t done, uint64_t total) override
    {
        if (ui_ == nullptr)
            return true;
        // Scales to the 0..1000 range set in ShowWindowAndRun: 250 of 1000 bytes gives 250 and 3
        // of 4 gives 750. A total of 0 shows 0.
        SendMessageW(ui_->progress, PBM_SETPOS, total ? static_cast<WPARAM>(done * 1000 / total) : 0, 0);
        MSG message;
        // The extraction runs on the window's thread. This pump is what repaints the window and
        // lets the cancel button or the close box reach WindowProcedure.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(ui_->window, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        return !ui_->cancelled;
    }

    // The password of /P= first; then, with a window, the user's.
    std::optional<std::vector<std::string>> password(bool retry) override
    {
        // The /P= password is offered only once; if it is refused, later calls go on to the
        // prompt.
        if (password_ && !triedGiven_) {
            triedGiven_ = true;
            return PasswordBytes(*password_);
        }
        // Without a window there is nobody to ask, so a quiet run gets no further password after
        // the /P= one.
        if (quiet_ || ui_ == nullptr)
            return std::nullopt;
        // retry picks the prompt's wording. A cancelled prompt gives no password.
        const std::optional<std::wstring> typed = AskPassword(ui_->window, retry);
        if (!typed)
            return std::nullopt;
        return PasswordBytes(*typed);
    }

    static constexpr const wchar_t *kTitle = L"\u81EA\u5DF1\u89E3\u51CD\u66F8\u5EAB";  // 自己解凍書庫

private:
    // Joins the components under the destination with backslashes; it does no checking of the
    // names.
    std::wstring pathOf(const std::vector<std::u16string> &components) const
    {
        std::wstring path = folder_;
        for (const std::u16string &component : components)
            path += L'\\' + Wide(component);
        return path;
    }

    std::wstring folder_;
    bool quiet_;
    std::optional<std::wstring> password_;
    bool triedGiven_ = false;
    Ui *ui_;
    std::wstring final_;
    std::wstring temporary_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Messages about a particular member put its name in corner brackets before the text. A status
// outside the switch gives an empty text.
std::wstring ReportText(const ExtractReport &report)
{
    const std::wstring member = L"\u300C" + Wide(report.member) + L"\u300D";
    switch (report.status) {
    case ExtractStatus::Ok:
        return std::to_wstring(report.filesWritten) + L" \u500B\u306E\u30D5\u30A1\u30A4\u30EB\u3092\u89E3\u51CD\u3057\u307E\u3057\u305F\u3002";
    case ExtractStatus::Cancelled:
        return L"\u89E3\u51CD\u3092\u4E2D\u6B62\u3057\u307E\u3057\u305F\u3002";
    case ExtractStatus::NoArchive:
        return L"\u66F8\u5EAB\u304C\u898B\u3064\u304B\u308A\u307E\u305B\u3093\u3002";
    case ExtractStatus::BadHeader:
        return L"\u66F8\u5EAB\u304C\u58CA\u308C\u3066\u3044\u307E\u3059\u3002";
    case ExtractStatus::BadData:
        return member + L"\u306E CRC \u304C\u4E00\u81F4\u3057\u307E\u305B\u3093\u3002\u66F8\u5EAB\u304C\u58CA\u308C\u3066\u3044\u307E\u3059\u3002";
    case ExtractStatus::Encrypted:  // パスワードが入力されなかったため、解凍を中止しました。
        return L"\u30D1\u30B9\u30EF\u30FC\u30C9\u304C\u5165\u529B\u3055\u308C\u306A\u304B\u3063\u305F\u305F\u3081\u3001\u89E3\u51CD\u3092\u4E2D\u6B62\u3057\u307E\u3057\u305F\u3002";
    case ExtractStatus::WrongPassword:  // パスワードが違います。
        return L"\u30D1\u30B9\u30EF\u30FC\u30C9\u304C\u9055\u3044\u307E\u3059\u3002";
    case ExtractStatus::Unsupported:  // の圧縮形式・暗号化形式には対応していません。
        return member + L"\u306E\u5727\u7E2E\u5F62\u5F0F\u30FB\u6697\u53F7\u5316\u5F62\u5F0F\u306B\u306F\u5BFE\u5FDC\u3057\u3066\u3044\u307E\u305B\u3093\u3002";
    case ExtractStatus::UnsafeName:
        return member + L"\u306F\u89E3\u51CD\u5148\u306E\u5916\u3092\u6307\u3057\u3066\u3044\u308B\u305F\u3081\u3001\u89E3\u51CD\u3092\u4E2D\u6B62\u3057\u307E\u3057\u305F\u3002";
    case ExtractStatus::WriteFailed:
        return member + L"\u3092\u66F8\u304D\u8FBC\u3081\u307E\u305B\u3093\u3067\u3057\u305F\u3002";
    }
    return {};
}

// Returns 0 for a complete run, 1 when the run ended Ok but skipped some members, 3 for a cancel
// and 2 for every other failure.
int ExitCode(const ExtractReport &report)
{
    if (report.status == ExtractStatus::Ok)
        return report.skipped == 0 ? 0 : 1;
    return report.status == ExtractStatus::Cancelled ? 3 : 2;
}

std::wstring FolderOf(const std::wstring &path)
{
    const size_t slash = path.find_last_of(L"\\/");
    // Without a separator the program is taken to sit in the current folder: "C:\a\x.exe" gives
    // "C:\a", and "x.exe" gives ".".
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

std::wstring FileNameOf(const std::wstring &path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring WithoutTrailingSeparator(std::wstring folder)
{
    // Keeps at least three characters, so a drive root such as "C:\" keeps its backslash;
    // "D:\out\\" becomes "D:\out".
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder;
}

ExtractReport Run(const std::wstring &self, const std::wstring &folder, bool quiet,
                  const std::optional<std::wstring> &password, Ui *ui)
{
    OwnFile file(self);
    // The archive is looked for inside the running program itself.
    const zb::sfx::FoundArchive found = zb::sfx::FindArchive(file);
    if (found.format == zb::sfx::ArchiveFormat::None) {
        ExtractReport report;
        report.status = ExtractStatus::NoArchive;
        return report;
    }
    // The destination with every folder above it that is missing.
    const std::wstring destination = WithoutTrailingSeparator(folder);
    // SHCreateDirectoryExW also reports an error for a folder that already exists. The attribute
    // check below, not these return values, decides whether the destination can be used.
    if (SHCreateDirectoryExW(nullptr, destination.c_str(), nullptr) != ERROR_SUCCESS)
        CreateDirectoryW(destination.c_str(), nullptr);  // a relative path: the shell takes only full ones
    const DWORD attributes = GetFileAttributesW(destination.c_str());
    // A destination that cannot be made, or that names a file, is reported as a write failure. The
    // destination path takes the place of a member name.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ExtractReport report;
        report.status = ExtractStatus::WriteFailed;
        report.member = Utf16(destination);
        return report;
    }
    Target target(destination, quiet, password, ui);
    return zb::sfx::ExtractFound(file, found, target);
}

// --- The window -------------------------------------------------------------

enum Control { kDestination = 101, kBrowse, kExtract, kCancel, kProgress };

// exitCode starts at 3, the cancel code, so closing the window before extracting anything exits as
// a cancel.
struct WindowState {
    Ui ui;
    std::wstring self;
    std::optional<std::wstring> password;
    int exitCode = 3;
};

// The dialog font at the system's message size, asked for as a Japanese
// font: where that face is missing the font mapper takes one that has the
// Japanese characters, never a Latin-only face.
HFONT UiFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    font.lfCharSet = SHIFTJIS_CHARSET;
    wcscpy_s(font.lfFaceName, LF_FACESIZE, L"Yu Gothic UI");
    return CreateFontIndirectW(&font);
}

// A window class of the dialog's colours; registering it again (a second
// prompt) fails harmlessly. Returns the name.
const wchar_t *RegisterDialogClass(HINSTANCE instance, WNDPROC procedure, const wchar_t *name)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
    return name;
}

// A control of a window, in the window's font. place: x, y, width, height.
HWND AddControl(HWND window, HFONT font, const wchar_t *kind, const wchar_t *text, DWORD extra, RECT place, int id)
{
    HWND control = CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | extra, place.left, place.top, place.right,
                                   place.bottom, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return control;
}

// The password prompt: a small window of its own, modal to its owner.
struct PasswordPrompt {
    HWND edit = nullptr;
    bool done = false;
    std::optional<std::wstring> typed;
};

LRESULT CALLBACK PromptProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer is null for the messages sent while CreateWindowExW runs, before AskPassword
    // stores it; those messages get the default handling.
    auto *prompt = reinterpret_cast<PasswordPrompt *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // OK, Cancel, Escape and the close box all end the prompt's loop. Only OK stores text, so the
    // others leave typed empty. AskPassword destroys the window afterwards; this procedure does
    // not.
    if (prompt != nullptr && (message == WM_CLOSE || (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)))) {
        if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
            // Makes room for the text plus its terminator, then trims to the count actually
            // copied.
            std::wstring text(static_cast<size_t>(GetWindowTextLengthW(prompt->edit)) + 1, L'\0');
            text.resize(static_cast<size_t>(GetWindowTextW(prompt->edit, text.data(), static_cast<int>(text.size()))));
            prompt->typed = text;
        }
        prompt->done = true;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::optional<std::wstring> AskPassword(HWND owner, bool retry)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const wchar_t *className = RegisterDialogClass(instance, PromptProcedure, L"ZelkobarSfxPassword");
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // Asks for a 340 by 112 client area; AdjustWindowRect grows it to the outer size the style
    // needs.
    RECT frame{0, 0, 340, 112};
    AdjustWindowRect(&frame, style, FALSE);
    RECT ownerFrame{0, 0, 0, 0};
    if (owner != nullptr)
        GetWindowRect(owner, &ownerFrame);
    // Placed 40 pixels inside the owner's top-left corner, or at 40,40 on the screen when there is
    // no owner.
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, className, Target::kTitle, style,
                                  ownerFrame.left + 40, ownerFrame.top + 40, frame.right - frame.left,
                                  frame.bottom - frame.top, owner, nullptr, instance, nullptr);
    if (window == nullptr)
        return std::nullopt;
    PasswordPrompt prompt;
    // prompt lives on this stack. The window is destroyed before the function returns, so the
    // stored pointer never outlives it.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&prompt));
    HFONT font = UiFont();
    const auto child = [&](const wchar_t *kind, const wchar_t *text, DWORD extra, int x, int y, int w, int h, int id) {
        return AddControl(window, font, kind, text, extra, {x, y, w, h}, id);
    };
    // パスワードを入力してください。 / パスワードが違います。もう一度入力してください。
    const wchar_t *question = retry ? L"\u30D1\u30B9\u30EF\u30FC\u30C9\u304C\u9055\u3044\u307E\u3059\u3002"
                                      L"\u3082\u3046\u4E00\u5EA6\u5165\u529B\u3057\u3066\u304F\u3060\u3055\u3044\u3002"
                                    : L"\u30D1\u30B9\u30EF\u30FC\u30C9\u3092\u5165\u529B\u3057\u3066\u304F\u3060\u3055\u3044\u3002";
    child(L"STATIC", question, SS_LEFT | SS_NOPREFIX, 12, 12, 316, 20, 0);
    prompt.edit = child(L"EDIT", L"", WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, 12, 38, 316, 24, 0);
    child(L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 160, 74, 80, 28, IDOK);
    child(L"BUTTON", L"\u30AD\u30E3\u30F3\u30BB\u30EB", WS_TABSTOP | BS_PUSHBUTTON, 248, 74, 80, 28, IDCANCEL);
    // Disabling the owner makes the prompt modal: clicks on the main window are refused while this
    // nested loop runs.
    if (owner != nullptr)
        EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOWNORMAL);
    SetFocus(prompt.edit);
    MSG message;
    // The loop also ends on WM_QUIT or a GetMessageW error, in which case typed is still empty.
    while (!prompt.done && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The owner is enabled again before the prompt is destroyed, so Windows can hand activation
    // back to it rather than to another program.
    if (owner != nullptr)
        EnableWindow(owner, TRUE);
    DestroyWindow(window);
    DeleteObject(font);
    if (owner != nullptr)
        SetForegroundWindow(owner);
    return prompt.typed;
}

void Browse(WindowState &state)
{
    BROWSEINFOW info{};
    info.hwndOwner = state.ui.window;
    info.lpszTitle = L"\u89E3\u51CD\u5148\u306E\u30D5\u30A9\u30EB\u30C0\u3092\u9078\u3093\u3067\u304F\u3060\u3055\u3044\u3002";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // The folder browser with BIF_NEWDIALOGSTYLE needs COM on this thread, which ShowWindowAndRun
    // starts. The returned item list belongs to the caller and must be freed here.
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
        wchar_t path[MAX_PATH];
        // The field's text is replaced only if the choice maps to a file system path of at most
        // MAX_PATH characters.
        if (SHGetPathFromIDListW(chosen, path))
            SetWindowTextW(state.ui.destination, path);
        CoTaskMemFree(chosen);
    }
}

void Extract(WindowState &state)
{
    wchar_t folder[32768];
    // Reads the field into a buffer of 32768 characters; longer text is cut off.
    GetWindowTextW(state.ui.destination, folder, 32768);
    state.ui.running = true;
    // The fields stay disabled after the run as well, so one window extracts at most once.
    EnableWindow(state.ui.extract, FALSE);
    EnableWindow(state.ui.browse, FALSE);
    EnableWindow(state.ui.destination, FALSE);
    // Run blocks here, inside the extract button's WM_COMMAND, until the extraction ends;
    // Target::progress pumps messages in the meantime.
    const ExtractReport report = Run(state.self, folder, false, state.password, &state.ui);
    state.ui.running = false;
    state.exitCode = ExitCode(report);
    SendMessageW(state.ui.progress, PBM_SETPOS, report.status == ExtractStatus::Ok ? 1000 : 0, 0);
    // The report stays in the window, in its own font, until it is closed.
    SetWindowTextW(state.ui.status, ReportText(report).c_str());
    // The cancel button becomes the close button: with running now false, its next press destroys
    // the window.
    SetWindowTextW(state.ui.cancel, L"\u9589\u3058\u308B");  // 閉じる
    SetFocus(state.ui.cancel);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // state is null for messages sent during CreateWindowExW, before ShowWindowAndRun stores it.
    auto *state = reinterpret_cast<WindowState *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        if (state == nullptr)
            break;
        switch (LOWORD(wParam)) {
        case kBrowse:
            Browse(*state);
            return 0;
        case kExtract:
            Extract(*state);
            return 0;
        // IDCANCEL comes from the Escape key through IsDialogMessageW and is treated like the
        // cancel button.
        case IDCANCEL:
        case kCancel:
            // The window is not destroyed during a run, because Run still uses its controls.
            // Setting the flag asks the extraction to stop, and the report follows when it does.
            if (state->ui.running)
                state->ui.cancelled = true;
            else
                DestroyWindow(window);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (state != nullptr && state->ui.running) {
            state->ui.cancelled = true;
            return 0;
        }
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // Ends the message loop in ShowWindowAndRun.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int ShowWindowAndRun(HINSTANCE instance, WindowState &state, const std::wstring &folder)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // COM is started here for the folder browser used by Browse.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const wchar_t *className = RegisterDialogClass(instance, WindowProcedure, L"ZelkobarSfx");
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, 460, 172};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME, className, Target::kTitle, style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                  instance, nullptr);
    // The handle and the state pointer are both stored before any control exists, so
    // WindowProcedure sees the state for every command.
    state.ui.window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    HFONT font = UiFont();
    const auto child = [&](const wchar_t *kind, const wchar_t *text, DWORD extra, int x, int y, int w, int h, int id) {
        return AddControl(window, font, kind, text, extra, {x, y, w, h}, id);
    };
    const std::wstring archiveLine = L"\u66F8\u5EAB\uFF1A " + FileNameOf(state.self);
    child(L"STATIC", archiveLine.c_str(), SS_LEFT | SS_NOPREFIX, 12, 12, 436, 20, 0);
    child(L"STATIC", L"\u89E3\u51CD\u5148\uFF1A", SS_LEFT, 12, 42, 60, 20, 0);
    state.ui.destination = child(L"EDIT", folder.c_str(), WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 72, 40, 290, 24,
                                 kDestination);
    state.ui.browse = child(L"BUTTON", L"\u53C2\u7167\u2026", WS_TABSTOP | BS_PUSHBUTTON, 370, 39, 78, 26, kBrowse);
    state.ui.progress = child(PROGRESS_CLASSW, L"", 0, 12, 78, 436, 18, kProgress);
    // The bar's 0..1000 range is the scale that Target::progress and Extract write into.
    SendMessageW(state.ui.progress, PBM_SETRANGE32, 0, 1000);
    state.ui.status = child(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 12, 104, 436, 18, 0);
    state.ui.extract = child(L"BUTTON", L"\u89E3\u51CD", WS_TABSTOP | BS_DEFPUSHBUTTON, 280, 130, 80, 28, kExtract);
    state.ui.cancel = child(L"BUTTON", L"\u30AD\u30E3\u30F3\u30BB\u30EB", WS_TABSTOP | BS_PUSHBUTTON, 368, 130, 80, 28,
                            kCancel);
    ShowWindow(window, SW_SHOWNORMAL);
    SetFocus(state.ui.extract);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DeleteObject(font);
    CoUninitialize();
    // Stays 3 unless Extract ran and stored the run's code.
    return state.exitCode;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    wchar_t selfPath[32768];
    const DWORD length = GetModuleFileNameW(nullptr, selfPath, 32768);
    // A length of zero is a failure and a length of 32768 means the path was cut off, so both exit
    // with the failure code 2.
    if (length == 0 || length >= 32768)
        return 2;
    const std::wstring self(selfPath, length);

    // The options: /S and /P= anywhere, /D= last and taken to the end.
    const std::wstring line = GetCommandLineW();
    // The default destination is the folder that holds the program.
    std::wstring folder = FolderOf(self);
    bool quiet = false;
    std::optional<std::wstring> password;
    int count = 0;
    if (wchar_t **arguments = CommandLineToArgvW(line.c_str(), &count)) {
        // Argument 0 is the program itself. A later /P= replaces an earlier one, and the /D=
        // argument matches neither test.
        for (int i = 1; i < count; ++i) {
            const std::wstring argument = arguments[i];
            if (argument == L"/S" || argument == L"/s")
                quiet = true;
            else if (argument.size() >= 3 && argument[0] == L'/' && (argument[1] == L'P' || argument[1] == L'p')
                     && argument[2] == L'=')
                password = argument.substr(3);
        }
        LocalFree(arguments);
    }
    // /D= is found in the raw command line, with a capital D only. Everything after it is the
    // folder, spaces included and quotes kept: "x.exe /S /D=C:\Out Dir" extracts into "C:\Out
    // Dir".
    if (const size_t d = line.find(L" /D="); d != std::wstring::npos)
        folder = line.substr(d + 4);
    // A quiet run has no window, so Target gets no Ui and every question takes its quiet answer.
    if (quiet)
        return ExitCode(Run(self, folder, true, password, nullptr));
    WindowState state;
    state.self = self;
    state.password = password;
    return ShowWindowAndRun(instance, state, folder);
}
