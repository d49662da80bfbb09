#pragma once
// Archive type detection: from a path to a quick or a detailed type key.
// Neither detector reads the archive's contents; they ask the modules'
// check functions and look at the head of the file's first line.

#include <QByteArray>
#include <QString>

namespace zb {

class Archivers;

// The first line's head: at most 15 bytes before the first carriage return,
// upper-cased. Empty for a file that cannot be read or is empty.
QByteArray FirstLineHead(const QString &path);

// "ZIP" when "PK" or "MZ" is in the head, else empty.
QString ZipHeadCheck(const QString &path);

// The quick type key of the first module that accepts the file; empty when
// none does.
QString QuickArchiveType(Archivers &archivers, const QString &path);

// The detailed archive type key, or a missing-module key when the head shows
// a format whose module is absent; empty when nothing recognises the file.
QString ClassifyArchive(Archivers &archivers, const QString &path);

}  // namespace zb
