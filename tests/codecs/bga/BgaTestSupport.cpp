/*
 * Builds reproducible text of exactly `size` bytes from words, some of them Japanese, picked by an
 * mt19937 seeded with `seed`; the last word is cut wherever the size falls.
 */
#include "BgaTestSupport.h"

#include <iterator>
#include <random>
#include <string>

namespace zb::bga::test {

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

}  // namespace zb::bga::test
