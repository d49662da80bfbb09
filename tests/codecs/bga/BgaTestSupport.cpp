#include "BgaTestSupport.h"

#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace zb::bga::test {

TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "zb-bga-test-XXXXXX").string();
    if (!::mkdtemp(templ.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = templ;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

int RunCommand(const std::string &commandLine)
{
    const int status = std::system((commandLine + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::filesystem::path &path)
{
    std::string out = "'";
    for (char c : path.string()) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

bool HasTool(const std::string &name)
{
    return RunCommand("command -v " + name + " >/dev/null") == 0;
}

Bytes ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path &path, const Bytes &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes Noise(std::size_t size, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto &b : out) {
        b = static_cast<std::uint8_t>(rng() >> 24);
    }
    return out;
}

Bytes Text(std::size_t size, std::uint32_t seed)
{
    static const char *const words[] = {"書庫 ", "圧縮 ", "member ", "header ", "\n", "gzip ", "bzip2 "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        const char *w = words[rng() % std::size(words)];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(size);
    return out;
}

std::string ToCp932(const std::string &utf8)
{
    iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("iconv has no CP932");
    }
    std::string out(utf8.size() * 2 + 4, '\0');
    char *src = const_cast<char *>(utf8.data());
    std::size_t srcLeft = utf8.size();
    char *dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    ::iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv failed on " + utf8);
    }
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace zb::bga::test
