#pragma once
// The modules called through the ABI as the program calls them (with the
// program's binding, so with Qt), for the benchmarks' jobs.

#include "BenchSupport.h"
#include "archiver/ArchiverModule.h"

namespace zb::bench {

// The main entry; says on standard error why it failed.
bool RunModule(const fs::path &module, ArchiverPrefix prefix, const std::string &line);
// OpenArchive / FindFirst / FindNext ... / CloseArchive over every entry
// (after GetFileCount, which must give `count` when it is not negative).
bool ListThroughModule(const fs::path &module, ArchiverPrefix prefix, const fs::path &archive, int32_t count = -1);

}  // namespace zb::bench
