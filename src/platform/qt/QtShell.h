#pragma once
// What the desktop does with a file, on ours: a text viewer of our own that
// reads Japanese encodings, the desktop's program for the type (through its
// MIME association), a properties dialog of our own and a chooser over the
// programs whose desktop entries take the type.

#include "platform/Shell.h"

#include <QStringList>

namespace zb {

// A program a desktop entry describes.
struct DesktopProgram {
    QString name;
    QString exec;  // the Exec line, field codes and all
    QString desktopFile;
};

// The programs whose desktop entries name the MIME type, the default first;
// every program with an Exec line when none names it.
QList<DesktopProgram> ProgramsForType(const QString &mimeType, const QStringList &applicationFolders);

// The arguments an Exec line runs a file with: the field codes %f %F %u %U
// become the file, the others go; quoting as desktop entries write it.
QStringList ExecArguments(const QString &exec, const QString &file);

class QtShell : public Shell {
public:
    void viewText(const QString &path, WindowHandle owner) override;
    bool hasGenericViewer() const override;
    int openWithAssociation(const QString &path, WindowHandle owner) override;
    void showProperties(const QString &path, const EntryDetails *entry, WindowHandle owner) override;
    void chooseProgram(const QString &path, WindowHandle owner) override;
};

}  // namespace zb
