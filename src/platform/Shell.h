#pragma once
// The seam for what the desktop does with a file: the program's own text
// viewer, opening with the program associated to the type, a properties
// sheet and a program chooser.

#include "platform/Window.h"

#include <QString>
#include <optional>

namespace zb {

// What the contents list knows of an entry, for its properties.
struct EntryDetails {
    QString name;        // its path inside the archive
    QString typeName;
    quint64 original = 0;
    quint64 compressed = 0;
    QString ratio;
    QString time;
    QString attributes;
    QString method;
    std::optional<quint32> crc;
    QString archive;     // the archive it is in
};

// openWithAssociation's results: a program was started, or none is associated.
inline constexpr int kShellStarted = 33;
inline constexpr int kShellNoAssociation = 31;

class Shell {
public:
    virtual ~Shell() = default;
    // Shows a file read-only in the program's text viewer.
    virtual void viewText(const QString &path, WindowHandle owner) = 0;
    // Whether the desktop can show a file of any type with a program of its own.
    virtual bool hasGenericViewer() const = 0;
    // Opens a file with the program associated to its type: kShellStarted,
    // kShellNoAssociation, or another value of 32 or less for a failure.
    virtual int openWithAssociation(const QString &path, WindowHandle owner) = 0;
    // The properties of a file; of an entry when details are given.
    virtual void showProperties(const QString &path, const EntryDetails *entry, WindowHandle owner) = 0;
    // Lets the user choose the program that opens a file.
    virtual void chooseProgram(const QString &path, WindowHandle owner) = 0;
};

}  // namespace zb
