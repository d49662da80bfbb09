#pragma once
// Whole reads and writes on file descriptors: the loops every module needs,
// retried when a signal interrupts a call and continued after a short one.

#include <cstddef>
#include <cstdint>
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

// The process's file mode creation mask (read without changing it for good).
mode_t CurrentUmask();

}  // namespace zb::arc
