#pragma once
// Individual compression: every item into an archive of its own, named
// after it. A file of the same name is overwritten after a question or
// skipped, never added to.

#include "platform/Window.h"

#include <QString>
#include <QStringList>

namespace zb {

struct Env;

// Compresses each item (a lone folder stands for its contents). The
// destination folder, ending with "/", once the run reached its items and
// made at least one archive or was stopped; empty otherwise (the user was
// told). *created receives the names of the archives made when given.
QString CompressEachItem(Env &env, const QStringList &items, int itemCount, int folderCount,
                         QStringList *created, WindowHandle mainWindow);

}  // namespace zb
