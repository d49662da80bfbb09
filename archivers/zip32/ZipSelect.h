#pragma once
// Which entries of an archive a list of names selects (extraction lists of
// Unzip32, deletion lists of Zip32j).
//
// The patterns are those of NamePattern ("*", "dir/*", "*" and "?", and "["
// classes when brackets is set), compared with the full path. A pattern that
// holds wildcard characters but names an entry (or, as "dir/*", a folder)
// of the archive literally means that entry: the program escapes "[" only in
// some lists, and names on Linux may hold "*", "?" and "[" themselves.

#include "common/NamePattern.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zb::zipfmt {

class EntrySelection {
public:
    // allNames is called (once) only when a pattern holds wildcards; it gives
    // every entry name of the archive.
    EntrySelection(const std::vector<std::string> &patterns, bool brackets,
                   const std::function<std::vector<std::string>()> &allNames);
    // No patterns: every entry is selected.
    bool empty() const { return empty_; }
    bool matches(std::string_view name) const;

private:
    bool empty_ = true;
    bool useFilter_ = false;
    arc::NameFilter filter_;
    std::unordered_set<std::string> names_;
    std::unordered_set<std::string> subtrees_;
};

}  // namespace zb::zipfmt
