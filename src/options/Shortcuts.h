#pragma once
// Shortcuts to the program: a desktop entry on the desktop ("Zelkobar"), and
// one in the user's applications folder that file managers offer for files
// and folders ("Zelkobar 圧縮・解凍"), in the place of the SendTo folder.
// Files dropped on either start the program with their paths.

#include <QString>

namespace zb {

struct Env;

// The text of a desktop entry that starts program with the dropped paths.
QString ShortcutDesktopEntry(const QString &name, const QString &program, bool forFiles);

// Asks, then writes the shortcuts whose boxes are set; an existing one of
// the same name is replaced. Failures are passed over.
void CreateShortcuts(Env &env, bool desktop, bool sendTo, const QString &program);

}  // namespace zb
