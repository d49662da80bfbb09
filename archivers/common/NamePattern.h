#pragma once
// Name patterns from command lines and response files, matched
// against the paths stored in an archive (UTF-8, "/" separators).
//
//   "*"        every entry at any depth
//   "dir/*"    dir itself and everything below it (dir may hold wildcards)
//   "*", "?"   wildcards: "*" any run of characters ("/" included), "?" one
//              character (not byte)
//   "[...]"    only with PatternOptions::brackets: a character class
//              ("[abc]", "[a-z]", "[!x]" or "[^x]"); "[[]" is a literal "[".
//              Without the option, or when the class is never closed, "["
//              is an ordinary character.
//
// A trailing "/" (folder entries, folder patterns) is ignored on both sides.
// Matching is exact and case-sensitive. With PatternOptions::fullPath off
// only the last component of the entry is compared, except for patterns that
// hold a "/" themselves, which always compare the full path.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zb::arc {

struct PatternOptions {
    bool brackets = false;
    bool fullPath = true;
};

class NamePattern {
public:
    explicit NamePattern(std::string_view pattern, PatternOptions options = {});
    bool matches(std::string_view entryPath) const;
    const std::string &text() const { return text_; }

private:
    struct Element {
        enum Kind { Literal, AnyOne, AnyRun, Class } kind = Literal;
        char32_t ch = 0;
        bool negate = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    bool matchText(std::u32string_view text) const;

    std::string text_;
    std::vector<Element> elements_;
    bool everything_ = false;   // "*"
    bool subtree_ = false;      // "dir/*": elements_ hold "dir"
    bool fullPath_ = true;
};

// Several patterns: an entry matches when any of them does. An empty list matches
// every entry. Patterns without wildcards are looked up in hash sets, so a list
// of many thousand names against a large archive stays fast.
class NameFilter {
public:
    NameFilter() = default;
    NameFilter(const std::vector<std::string> &patterns, PatternOptions options);
    bool empty() const { return !everything_ && count_ == 0; }
    bool matches(std::string_view entryPath) const;

private:
    size_t count_ = 0;
    bool everything_ = false;
    std::unordered_set<std::string> fullNames_;     // compared with the whole path
    std::unordered_set<std::string> lastNames_;     // compared with the last component
    std::unordered_set<std::string> subtrees_;      // "dir/*" without wildcards: "dir"
    std::vector<NamePattern> wildcards_;
};

}  // namespace zb::arc
