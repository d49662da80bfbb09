#include "common/NamePattern.h"

#include "common/Names.h"

namespace zb::arc {
namespace {

// A lone "/" is kept so that it never becomes empty; "a//" becomes "a".
std::string_view WithoutTrailingSlashes(std::string_view s)
{
    while (s.size() > 1 && s.back() == '/')
        s.remove_suffix(1);
    return s;
}

// No slash returns the whole text; "a/b/c" gives "c".
std::u32string_view LastComponent(std::u32string_view s)
{
    const size_t slash = s.rfind(U'/');
    return slash == std::u32string_view::npos ? s : s.substr(slash + 1);
}

}  // namespace

NamePattern::NamePattern(std::string_view pattern, PatternOptions options)
    : text_(pattern), fullPath_(options.fullPath)
{
    std::string_view s = WithoutTrailingSlashes(pattern);
    if (s == "*") {
        everything_ = true;
        return;
    }
    if (s.size() > 2 && s.substr(s.size() - 2) == "/*") {
        subtree_ = true;
        s = WithoutTrailingSlashes(s.substr(0, s.size() - 2));
    }
    // Subtree patterns are compared with the whole path and its leading folders, so fullPath_ is
    // forced on whatever the options say.
    if (s.find('/') != std::string_view::npos || subtree_)
        fullPath_ = true;

    const std::u32string p = Utf8ToCodePoints(s);
    for (size_t i = 0; i < p.size(); ++i) {
        Element e;
        if (p[i] == U'*') {
            e.kind = Element::AnyRun;
        } else if (p[i] == U'?') {
            e.kind = Element::AnyOne;
        } else if (p[i] == U'[' && options.brackets) {
            // A class runs to the first "]" after at least one member.
            size_t j = i + 1;
            Element c;
            c.kind = Element::Class;
            // The member list starts after the "!" or "^". A "]" right at its start is a member,
            // so "[]a]" holds "]" and "a".
            if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) {
                c.negate = true;
                ++j;
            }
            const size_t first = j;
            bool closed = false;
            while (j < p.size()) {
                if (p[j] == U']' && j > first) {
                    closed = true;
                    break;
                }
                // "a-z" is a range unless the "-" is followed by "]": "[a-]" holds the members "a"
                // and "-".
                if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
                    c.ranges.emplace_back(p[j], p[j + 2]);
                    j += 3;
                } else {
                    c.ranges.emplace_back(p[j], p[j]);
                    ++j;
                }
            }
            // i moves to the closing "]", and the loop's ++i steps past it. An unclosed class
            // gives only its "[" as a literal, and compiling resumes at the next character.
            if (closed) {
                elements_.push_back(std::move(c));
                i = j;
                continue;
            }
            e.ch = p[i];
        } else {
            e.ch = p[i];
        }
        elements_.push_back(std::move(e));
    }
}

bool NamePattern::matchText(std::u32string_view text) const
{
    // Iterative wildcard matching with one back-track point for the last "*".
    size_t t = 0, e = 0;
    size_t starElement = std::u32string_view::npos, starText = 0;
    // Trace of "a*c" against "abcbc": "a" matches, and the star records starText 1. The first "c"
    // then matches at 2, but the text is not used up, so the star absorbs one more character at a
    // time until the final "c" matches at 4.
    while (t < text.size()) {
        if (e < elements_.size()) {
            const Element &el = elements_[e];
            bool step = false;
            switch (el.kind) {
            case Element::AnyRun:
                starElement = e++;
                starText = t;
                continue;
            case Element::AnyOne: step = true; break;
            case Element::Literal: step = el.ch == text[t]; break;
            case Element::Class: {
                bool in = false;
                for (const auto &[lo, hi] : el.ranges)
                    in = in || (text[t] >= lo && text[t] <= hi);
                step = in != el.negate;
                break;
            }
            }
            if (step) {
                ++e;
                ++t;
                continue;
            }
        }
        // A mismatch with no earlier "*" ends the match. Otherwise the pattern restarts after the
        // star, one text character further on.
        if (starElement == std::u32string_view::npos)
            return false;
        e = starElement + 1;
        t = ++starText;
    }
    // Trailing stars match empty text. An empty element list matches only empty text.
    while (e < elements_.size() && elements_[e].kind == Element::AnyRun)
        ++e;
    return e == elements_.size();
}

bool NamePattern::matches(std::string_view entryPath) const
{
    if (everything_)
        return true;
    const std::u32string text = Utf8ToCodePoints(WithoutTrailingSlashes(entryPath));
    if (!subtree_)
        return matchText(fullPath_ ? std::u32string_view(text) : LastComponent(text));
    // "dir/*": the entry itself or any of its leading folders is dir.
    if (matchText(text))
        return true;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == U'/' && matchText(std::u32string_view(text).substr(0, i)))
            return true;
    return false;
}

NameFilter::NameFilter(const std::vector<std::string> &patterns, PatternOptions options)
{
    for (const std::string &pattern : patterns) {
        // Every pattern counts, "*" included, so empty() is false for any non-empty list.
        ++count_;
        std::string_view s = WithoutTrailingSlashes(pattern);
        if (s == "*") {
            everything_ = true;
            continue;
        }
        const bool subtree = s.size() > 2 && s.substr(s.size() - 2) == "/*";
        if (subtree)
            s = WithoutTrailingSlashes(s.substr(0, s.size() - 2));
        const bool wild = s.find_first_of(options.brackets ? "*?[" : "*?") != std::string_view::npos;
        if (wild)
            wildcards_.emplace_back(pattern, options);
        else if (subtree)
            subtrees_.emplace(s);
        else if (options.fullPath || s.find('/') != std::string_view::npos)
            fullNames_.emplace(s);
        else
            lastNames_.emplace(s);
    }
}

bool NameFilter::matches(std::string_view entryPath) const
{
    if (count_ == 0 || everything_)
        return true;
    const std::string_view path = WithoutTrailingSlashes(entryPath);
    // Hash lookups come first, and the compiled patterns are scanned last, because each of them
    // costs a full match.
    if (fullNames_.count(std::string(path)) != 0)
        return true;
    if (!lastNames_.empty()) {
        const size_t slash = path.rfind('/');
        if (lastNames_.count(std::string(slash == std::string_view::npos ? path : path.substr(slash + 1))) != 0)
            return true;
    }
    if (!subtrees_.empty()) {
        if (subtrees_.count(std::string(path)) != 0)
            return true;
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i] == '/' && subtrees_.count(std::string(path.substr(0, i))) != 0)
                return true;
    }
    // Each pattern trims the untrimmed path by itself.
    for (const NamePattern &p : wildcards_)
        if (p.matches(entryPath))
            return true;
    return false;
}

}  // namespace zb::arc
