#pragma once
// Finding the archiver modules and support files at start-up.

#include <QString>

namespace zb {

class Archivers;
class SpecialFolders;

// Tests the fifteen roster entries once, sets the availability flags, the
// module locations and SevenZipVersion, and returns ExtractLibraryCount.
qint16 DetectArchiverLibraries(Archivers &archivers, const SpecialFolders &folders);

// Where a roster file is: the first of the system, user and program module
// folders that holds it (names compared without regard to case, an exact
// spelling preferred); empty when none does. Each folder may end with "/".
QString ArchiverFileLocation(const QString &fileName, const QString &userFolder,
                             const QString &systemFolder, const QString &programFolder);

bool ArchiverFilePresent(const QString &fileName, const QString &userFolder,
                         const QString &systemFolder, const QString &programFolder);

}  // namespace zb
