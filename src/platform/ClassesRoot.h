#pragma once
// The seam for the desktop's file-type database, addressed as a tree of keys
// with named text values: ".lzh" names the file class that opens that
// extension; a class key ("Zelkobar.Archive") holds the class's display name,
// "<class>\DefaultIcon" its icon and "<class>\shell\open\command" its command.
// An empty value name is the key's default value.

#include <optional>
#include <QString>

namespace zb {

class ClassesRoot {
public:
    virtual ~ClassesRoot() = default;
    virtual std::optional<QString> value(const QString &subkey, const QString &valueName) const = 0;
    // Creates the key when needed; false when it could not be written.
    virtual bool setValue(const QString &subkey, const QString &valueName, const QString &text) = 0;
};

}  // namespace zb
