/*
 * Builds reproducible text of exactly `size` bytes. An mt19937 seeded with `seed` picks words,
 * some of them Japanese, and after about one word in seven adds a decimal number below 100000. The
 * result is cut at `size`.
 */
#include "CabTestSupport.h"

#include <iterator>
#include <random>
#include <string>

namespace zb::cab::test {

Bytes Text(std::size_t size, std::uint32_t seed)
{
    static const char *const words[] = {"圧縮 ", "解凍 ", "archive ", "cabinet ", "folder ",
                                        "ファイル ", "data ", "block ", "\n", "zelkobar "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size + 16);
    while (out.size() < size) {
        const char *w = words[rng() % std::size(words)];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
        if (rng() % 7 == 0) {
            const std::string n = std::to_string(rng() % 100000);
            out.insert(out.end(), n.begin(), n.end());
        }
    }
    out.resize(size);
    return out;
}

}  // namespace zb::cab::test
