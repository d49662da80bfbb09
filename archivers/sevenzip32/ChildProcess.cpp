#include "sevenzip32/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

extern char **environ;

namespace zb::sevenzip32 {
namespace {

constexpr size_t kKeep = 64 * 1024;   // bytes of each stream kept
constexpr int kTickMs = 100;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool MakePipe(Fd *read, Fd *write)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    read->reset(fds[0]);
    write->reset(fds[1]);
    return true;
}

void KeepTail(std::string *text)
{
    if (text->size() > 2 * kKeep)
        text->erase(0, text->size() - kKeep);
}

// Standard output as a terminal shows it: backspaces erase, a carriage
// return starts the line again; 7zz's progress line ("45% 3 + name"), which
// it erases with backspaces, is read on the way.
class TerminalText {
public:
    void feed(const char *data, size_t size, ChildProgress *progress, bool *changed)
    {
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\b' || c == '\r') {
                if (!erasing_)
                    readProgress(progress, changed);
                erasing_ = true;
                if (c == '\r')
                    line_.clear();
                else if (!line_.empty())
                    line_.pop_back();
                continue;
            }
            erasing_ = false;
            if (c == '\n') {
                flushLine();
                continue;
            }
            line_ += c;
        }
    }
    std::string finish()
    {
        flushLine();
        return std::move(text_);
    }

private:
    void flushLine()
    {
        if (line_.find_first_not_of(' ') != std::string::npos) {
            text_ += line_;
            text_ += '\n';
            KeepTail(&text_);
        }
        line_.clear();
    }

    void readProgress(ChildProgress *progress, bool *changed)
    {
        const size_t percent = line_.rfind('%');
        if (percent == std::string::npos)
            return;
        size_t digits = percent;
        while (digits > 0 && line_[digits - 1] >= '0' && line_[digits - 1] <= '9')
            --digits;
        if (digits == percent)
            return;
        const int value = std::atoi(line_.substr(digits, percent - digits).c_str());
        // After the percentage: an optional file count, a one-letter
        // operation ("+", "-", "U", ...) and the item.
        std::string rest = line_.substr(percent + 1);
        size_t p = rest.find_first_not_of(' ');
        while (p != std::string::npos && p < rest.size() && rest[p] >= '0' && rest[p] <= '9')
            ++p;
        p = p == std::string::npos ? rest.size() : rest.find_first_not_of(' ', p);
        std::string item;
        if (p != std::string::npos && p + 2 <= rest.size() && rest[p + 1] == ' ')
            item = rest.substr(p + 2);
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        if (value != progress->percent || item != progress->item) {
            progress->percent = value;
            progress->item = std::move(item);
            *changed = true;
        }
    }

    std::string line_;
    std::string text_;
    bool erasing_ = false;
};

std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> env;
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view v(*e);
        if (v.starts_with("LC_ALL=") || v.starts_with("LANG=") || v.starts_with("LANGUAGE="))
            continue;
        env.emplace_back(v);
    }
    env.emplace_back("LC_ALL=C.UTF-8");
    env.emplace_back("LANG=C.UTF-8");
    return env;
}

std::vector<char *> Pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    p.reserve(strings.size() + 1);
    for (std::string &s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// ---------------------------------------------------------------------------
// The keeper. It runs in a process forked from a caller that may have many
// threads, so it calls only what is safe after fork(): system calls, no
// allocation, no locks.

// What the keeper tells the caller when the program has ended.
struct KeeperReport {
    int execError = 0;  // errno of a program that could not be started
    int status = 0;     // the program's wait status
};

// File descriptors the keeper works with, by their places after Arrange().
constexpr int kLifeFd = 3;    // read end of a pipe only the caller writes to: EOF = the caller is gone
constexpr int kReportFd = 4;  // where the KeeperReport goes

struct KeeperPlan {
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *folder = nullptr;    // working folder, or nullptr
    const char *leftover = nullptr;  // removed when the caller dies, or nullptr
    int fds[5] = {-1, -1, -1, -1, -1};  // input, output, errors, life, report
};

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

bool DotName(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Removes path and everything below it, links never followed, without
// allocating: one folder open at a time, walked down to an empty one and
// back up by "..".
void RemoveTreeAfterFork(const char *path)
{
    if (path == nullptr || path[0] == '\0' || unlink(path) == 0 || errno == ENOENT)
        return;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    fchmod(fd, 0700);
    alignas(8) char buffer[4096];
    int depth = 0;
    for (int step = 0; step < 1000000; ++step) {
        char sub[256] = "";
        bool removed = false;
        lseek(fd, 0, SEEK_SET);
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (long at = 0; at < n;) {
                const auto *e = reinterpret_cast<const LinuxDirent64 *>(buffer + at);
                at += e->d_reclen;
                if (DotName(e->d_name))
                    continue;
                if (unlinkat(fd, e->d_name, 0) == 0 || unlinkat(fd, e->d_name, AT_REMOVEDIR) == 0) {
                    removed = true;
                    continue;
                }
                const size_t length = strnlen(e->d_name, sizeof sub);
                if (sub[0] == '\0' && length < sizeof sub && (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN)) {
                    memcpy(sub, e->d_name, length);
                    sub[length] = '\0';
                }
            }
        }
        if (sub[0] != '\0') {
            const int child = openat(fd, sub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                break;  // a folder that cannot be entered stays
            fchmod(child, 0700);
            close(fd);
            fd = child;
            ++depth;
            continue;
        }
        if (removed)
            continue;  // once more: a listing that changed under it may have missed names
        if (depth == 0)
            break;
        const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        if (parent < 0)
            return;
        fd = parent;
        --depth;
    }
    close(fd);
    rmdir(path);
}

void WriteReport(const KeeperReport &report)
{
    const char *p = reinterpret_cast<const char *>(&report);
    size_t left = sizeof report;
    while (left > 0) {
        const ssize_t n = write(kReportFd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Puts the pipes at 0..4 and closes everything else the caller had open.
bool Arrange(const KeeperPlan &plan)
{
    int moved[5];
    for (int i = 0; i < 5; ++i) {
        moved[i] = fcntl(plan.fds[i], F_DUPFD, 5);
        if (moved[i] < 0)
            return false;
    }
    for (int i = 0; i < 5; ++i)
        if (dup2(moved[i], i) != i)
            return false;
    close_range(5, ~0u, 0);
    fcntl(kLifeFd, F_SETFD, FD_CLOEXEC);
    fcntl(kReportFd, F_SETFD, FD_CLOEXEC);
    return true;
}

[[noreturn]] void StartProgram(const KeeperPlan &plan, pid_t keeper, int execReport)
{
    // Dies with the keeper; a keeper already gone means the run is over.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int error = 0;
    if (getppid() != keeper)
        _exit(127);
    if (plan.folder != nullptr && chdir(plan.folder) != 0)
        error = errno;
    if (error == 0) {
        execve(plan.argv[0], plan.argv, plan.envp);
        error = errno;
    }
    while (write(execReport, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

[[noreturn]] void Keeper(const KeeperPlan &plan)
{
    setsid();
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        sigaction(s, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!Arrange(plan))
        _exit(126);

    KeeperReport report;
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        report.execError = errno;
        WriteReport(report);
        _exit(0);
    }
    const pid_t keeper = getpid();
    const pid_t program = _Fork();
    if (program == 0)
        StartProgram(plan, keeper, execPipe[1]);
    // The pipes are the program's now: its end closes them.
    close(0);
    close(1);
    close(2);
    close(execPipe[1]);
    if (program < 0) {
        report.execError = errno;
        WriteReport(report);
        _exit(0);
    }
    ssize_t n;
    while ((n = read(execPipe[0], &report.execError, sizeof report.execError)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof report.execError))
        report.execError = 0;  // started: the pipe closed at execve()
    close(execPipe[0]);

    // Until the program ends or the caller is gone.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(program, &status, WNOHANG);
        if (r == program) {
            report.status = status;
            WriteReport(report);
            _exit(0);
        }
        struct pollfd fds[2] = {{kLifeFd, POLLIN, 0}, {pidfd, POLLIN, 0}};
        // Without a pidfd (an old kernel) the program's end is looked for now and then.
        const int ready = poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 50);
        if (ready > 0 && fds[0].revents != 0) {
            kill(program, SIGKILL);
            while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            RemoveTreeAfterFork(plan.leftover);
            _exit(0);
        }
    }
}

// Kills and reaps the keeper (and with it the program) however the run ends.
class Reaper {
public:
    explicit Reaper(pid_t pid) : pid_(pid) {}
    ~Reaper()
    {
        if (pid_ > 0) {
            killNow();
            wait();
        }
    }
    Reaper(const Reaper &) = delete;
    Reaper &operator=(const Reaper &) = delete;

    void killNow()
    {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
    }
    void wait()
    {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_;
};

bool ReadReport(int fd, KeeperReport *report)
{
    char *p = reinterpret_cast<char *>(report);
    size_t got = 0;
    while (got < sizeof *report) {
        const ssize_t n = read(fd, p + got, sizeof *report - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

ChildResult RunChild(const ChildOptions &options)
{
    ChildResult result;
    if (options.argv.empty() || options.input.size() > 4096)
        return result;
    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite, lifeRead, lifeWrite, reportRead, reportWrite;
    if (!MakePipe(&inRead, &inWrite) || !MakePipe(&outRead, &outWrite) || !MakePipe(&errRead, &errWrite)
        || !MakePipe(&lifeRead, &lifeWrite) || !MakePipe(&reportRead, &reportWrite))
        return result;
    // The input goes into the pipe now (it is far smaller than a pipe's
    // buffer); the child finds it there, then the end of its input.
    if (!options.input.empty()
        && write(inWrite.get(), options.input.data(), options.input.size())
               != static_cast<ssize_t>(options.input.size()))
        return result;
    inWrite.reset();

    // Everything the keeper needs is made before the fork.
    std::vector<std::string> argvStrings = options.argv;
    std::vector<std::string> envStrings = ChildEnvironment();
    std::vector<char *> argv = Pointers(argvStrings);
    std::vector<char *> envp = Pointers(envStrings);
    KeeperPlan plan;
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.folder = options.workingFolder.empty() ? nullptr : options.workingFolder.c_str();
    plan.leftover = options.leftover.empty() ? nullptr : options.leftover.c_str();
    const int fds[5] = {inRead.get(), outWrite.get(), errWrite.get(), lifeRead.get(), reportWrite.get()};
    std::copy(std::begin(fds), std::end(fds), plan.fds);

    const pid_t pid = _Fork();
    if (pid == 0)
        Keeper(plan);
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    lifeRead.reset();
    reportWrite.reset();
    if (pid < 0)
        return result;
    result.started = true;
    Reaper reaper(pid);
    TerminalText terminal;
    ChildProgress progress;
    bool outOpen = true, errOpen = true;
    char buffer[64 * 1024];
    while (outOpen || errOpen) {
        struct pollfd fds[2] = {{outOpen ? outRead.get() : -1, POLLIN, 0}, {errOpen ? errRead.get() : -1, POLLIN, 0}};
        const int ready = poll(fds, 2, kTickMs);
        if (ready < 0 && errno != EINTR)
            break;
        bool changed = false;
        for (int i = 0; i < 2 && ready > 0; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            if (i == 0) {
                terminal.feed(buffer, static_cast<size_t>(n), &progress, &changed);
            } else {
                result.errors.append(buffer, static_cast<size_t>(n));
                KeepTail(&result.errors);
            }
        }
        progress.moved = changed;
        if (!result.cancelled && options.watch && !options.watch(progress)) {
            result.cancelled = true;
            reaper.killNow();
        }
    }
    KeeperReport report;
    const bool reported = ReadReport(reportRead.get(), &report);
    reaper.wait();
    result.output = terminal.finish();
    if (reported && report.execError != 0) {
        result.started = false;
    } else if (reported && WIFEXITED(report.status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(report.status);
    }
    if (result.errors.size() > kKeep)
        result.errors.erase(0, result.errors.size() - kKeep);
    if (result.output.size() > kKeep)
        result.output.erase(0, result.output.size() - kKeep);
    return result;
}

std::optional<std::string> FindOnPath(const std::string &name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    const char *env = getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string folder = path.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/')
            continue;  // relative entries would depend on the current folder
        const std::string candidate = folder + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

}  // namespace zb::sevenzip32
