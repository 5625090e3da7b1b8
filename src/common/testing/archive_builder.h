#pragma once
// Small archives written byte by byte, for bundles whose entries no packer
// would write (names with directories or "..", links).

#include <string>
#include <vector>

namespace tw::testing {

struct ArchiveEntry {
  std::string name;  // as stored, directories and ".." included
  std::string data;  // for a link: its target
  bool link = false;
};

// A ZIP archive of stored (uncompressed) entries, made on a Unix system.
std::string StoredZip(const std::vector<ArchiveEntry>& entries);

}  // namespace tw::testing
