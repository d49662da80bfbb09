#pragma once
// Whole reads and writes on file descriptors: the loops every module needs,
// retried when a signal interrupts a call and continued after a short one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

namespace zb::arc {

// All size bytes, or false (errno tells why; a write of nothing is an error).
bool WriteAll(int fd, const void *data, size_t size);
bool WriteAllAt(int fd, const void *data, size_t size, uint64_t offset);
// All size bytes from offset, or false on an error or when the file ends first.
bool ReadAllAt(int fd, void *data, size_t size, uint64_t offset);
// The rest of in, from its position, appended to out at its position: the
// kernel copies where the file systems allow it, else it is read and
// written. false on an error.
bool CopyAll(int in, int out);
// length bytes of in from offset (its position is left alone), appended to
// out at its position, the same way. false on an error or when in ends first.
bool CopyRange(int in, uint64_t offset, uint64_t length, int out);

// Whether path, its symbolic links followed, names something that exists and
// is neither a regular file nor a folder: a FIFO, a socket, a device. Such a
// path is never an archive, and opening one to read may wait for a writer
// that never comes, so it is refused before anything opens it. Looked at with
// stat() alone; a missing path is not one (the module says it is missing).
bool IsSpecialFile(const std::string &path);

// The whole of a (small) file in *bytes; false when it cannot be read. A
// FIFO or device is refused before it is opened.
bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *bytes);

// The process's file mode creation mask (read without changing it for good).
mode_t CurrentUmask();

}  // namespace zb::arc
