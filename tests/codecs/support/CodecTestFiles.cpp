/*
 * Implements the shared helpers of the codec tests on a POSIX system: a temporary folder made with
 * mkdtemp and removed by the destructor, shell command lines run through popen with their combined
 * output and exit code, single-quote quoting for those lines, a PATH search for tools, whole-file
 * binary reads and writes, seeded noise, and iconv conversion between UTF-8 and CP932. Quote
 * builds the arguments RunCommand expects, and FindTool backs RequireTool, which turns a missing
 * tool into a test failure. A folder that cannot be made, a file that cannot be read or written
 * and text iconv cannot convert all throw std::runtime_error.
 */
#include "CodecTestFiles.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace zb::codectest {

TempDir::TempDir(const std::string &prefix)
{
    // mkdtemp replaces the six X characters in place, which is why the template is a mutable
    // std::string whose buffer is passed.
    std::string templ = (std::filesystem::temp_directory_path() / ("zb-" + prefix + "-test-XXXXXX")).string();
    if (!::mkdtemp(templ.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = templ;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

RunResult RunCommand(const std::string &commandLine)
{
    RunResult r;
    // The group keeps the line's own redirections: "tool > file" still
    // sends only the tool's standard output to the file.
    FILE *p = ::popen(("{ " + commandLine + "\n} 2>&1").c_str(), "r");
    if (!p) {
        // A failed popen leaves the defaults: exit code -1 and no output.
        return r;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.output.append(buf, n);
    }
    const int status = ::pclose(p);
    // A process ended by a signal has no exit status and is reported as -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Wraps the path in single quotes and writes each embedded quote as '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::filesystem::path &path)
{
    std::string out = "'";
    for (char c : path.string()) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string FindTool(const std::string &name)
{
    const char *path = std::getenv("PATH");
    // With PATH unset, only /usr/bin and /bin are searched.
    const std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= lets an empty last element after a trailing colon be tried, as the current folder.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH element means the current folder: for "/a::/b" the candidates are /a, .
        // and /b.
        const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return {};
}

bool RequireTool(const std::string &name)
{
    if (!FindTool(name).empty()) {
        return true;
    }
    ADD_FAILURE() << name << " is missing; scripts/setup.sh installs it";
    return false;
}

Bytes ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // istreambuf_iterator reads every byte unchanged, whitespace included.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path &path, const Bytes &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    // The stream is checked after the write, so a failed open and a failed write both throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes Noise(std::size_t size, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto &b : out) {
        // Each byte takes the top 8 bits of one 32-bit draw.
        b = static_cast<std::uint8_t>(rng() >> 24);
    }
    return out;
}

namespace {

std::string Convert(const std::string &in, const char *to, const char *from)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv cannot convert");
    }
    // The output gets four bytes per input byte plus four; iconv fails and this throws if that
    // room runs out, and the unused tail is cut off afterwards.
    std::string out(in.size() * 4 + 4, '\0');
    // The POSIX iconv signature takes char**, so the const is cast away; the input is only read.
    char *src = const_cast<char *>(in.data());
    std::size_t srcLeft = in.size();
    char *dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    ::iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv failed on " + in);
    }
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

std::string ToCp932(const std::string &utf8)
{
    return Convert(utf8, "CP932", "UTF-8");
}

std::string FromCp932(const std::string &cp932)
{
    return Convert(cp932, "UTF-8", "CP932");
}

}  // namespace zb::codectest
