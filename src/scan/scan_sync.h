#pragma once
// What a run of the scanner owes the disk before it ends, and the order
// in which it is paid. A sent flag must never reach the disk before the
// message it stands for: a record is marked only once its message is
// written into a packet or a stored message (so a killed run leaves at
// worst a message exported twice), and at the end of the run every file
// that holds exported mail and every directory in which a name was made,
// renamed or removed is synced first, and the pointer files whose records
// were marked only after that. Bundles and plain packets in the outbound
// area are synced as each is made (SyncNow, and AddPacketToFile), before
// the mailer is told of them and before the packet they came from is gone.
//
// One round of syncs per run, not one per message: each list starts its
// files on their way to the disk first and then waits for them together.

#include <string>
#include <vector>

#include "common/platform/platform.h"
#include "common/runtime.h"

namespace tw::scan {

class RunSyncs {
 public:
  // A file that holds exported mail and stays for the mailer or the next
  // run (a packet in the working directory, a routing file). It is opened
  // again to be synced; a file gone by then was handed on, and its new
  // place was synced when it was made.
  void AddFile(const std::string& path);
  // A directory in which this run made, renamed or removed a name; "" is
  // the current directory. A trailing '/' is allowed.
  void AddDirectory(const std::string& dir);
  // The directory that holds path.
  void AddDirectoryOf(const std::string& path);
  // A pointer file in which records were marked sent, kept open until it
  // is synced last.
  void AddPointerFile(File file);

  // Syncs the file at path now and, when directoryToo, the directory that
  // holds it (a name made or replaced there): a bundle before the mailer
  // is told of it. Returns 0, or 1 after '-' "Problem writing <name>:
  // <reason>"; SyncAll then returns 1 as well.
  int SyncNow(Runtime& rt, const std::string& path, bool directoryToo);

  // Syncs every file, then every directory, then every pointer file, and
  // forgets them. A sync that fails is logged ('-' "Problem writing
  // <name>: <reason>") and the others still run. Returns 0, or 1 when one
  // failed (here or in SyncNow).
  int SyncAll(Runtime& rt);

  bool empty() const { return files_.empty() && directories_.empty() && pointerFiles_.empty(); }

 private:
  std::vector<std::string> files_;
  std::vector<std::string> directories_;
  std::vector<File> pointerFiles_;
  bool failed_ = false;
};

// The directory part of path without its trailing '/': "." for a plain
// name, "/" for a name in the root.
std::string DirectoryOf(const std::string& path);

}  // namespace tw::scan
