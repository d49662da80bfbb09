#pragma once
// The lines of the options dialog's version list: every archiver module and
// support file of the roster, present or not, with the modules' versions.

#include <QStringList>

namespace zb {

class Archivers;

QStringList LibraryVersionLines(Archivers &archivers);

}  // namespace zb
