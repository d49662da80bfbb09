#include "sevenzip32/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Kills and reaps the child however the run ends.
class Reaper {
public:
    explicit Reaper(pid_t pid) : pid_(pid) {}
    ~Reaper()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    Reaper(const Reaper &) = delete;
    Reaper &operator=(const Reaper &) = delete;

    void killNow()
    {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
    }
    // Waits for the end; the status, or -1.
    int wait()
    {
        int status = 0;
        pid_t r;
        while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return r < 0 ? -1 : status;
    }

private:
    pid_t pid_;
};

}  // namespace

ChildResult RunChild(const ChildOptions &options)
{
    ChildResult result;
    if (options.argv.empty() || options.input.size() > 4096)
        return result;
    Fd inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!MakePipe(&inRead, &inWrite) || !MakePipe(&outRead, &outWrite) || !MakePipe(&errRead, &errWrite))
        return result;
    // The input goes into the pipe now (it is far smaller than a pipe's
    // buffer); the child finds it there, then the end of its input.
    if (!options.input.empty()
        && write(inWrite.get(), options.input.data(), options.input.size())
               != static_cast<ssize_t>(options.input.size()))
        return result;
    inWrite.reset();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return result;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argvStrings = options.argv;
    std::vector<std::string> envStrings = ChildEnvironment();
    std::vector<char *> argv = Pointers(argvStrings);
    std::vector<char *> envp = Pointers(envStrings);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    inRead.reset();
    outWrite.reset();
    errWrite.reset();
    if (spawned != 0)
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
        if (!result.cancelled && options.watch && !options.watch(progress)) {
            result.cancelled = true;
            reaper.killNow();
        }
        (void)changed;
    }
    const int status = reaper.wait();
    result.output = terminal.finish();
    if (status >= 0 && WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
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
