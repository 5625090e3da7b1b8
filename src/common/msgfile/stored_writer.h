#pragma once
// Creating stored messages (*.MSG) in a directory that the mailer, the
// board and the suite's other programs write into at the same time. The
// one way every program of the suite makes a new *.MSG file:
//
//  - the number is one above the highest one in the directory (or above
//    the last one this run wrote there), passing over every number whose
//    file exists in any letter case;
//  - the file is created only when its name is free (O_EXCL), so nothing
//    another writer made a moment ago is overwritten;
//  - header and text are written in one call, and on the disk (synced)
//    when it returns, so the caller may then mark sent, or delete,
//    whatever the message came from (unless the caller takes the open
//    file to sync it later, with others); a process killed meanwhile
//    leaves the file empty or whole, never a header without its text;
//  - a file that could not be written whole is removed: no half message.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/msgfile/stored_message.h"
#include "common/platform/platform.h"

namespace tw {

// What CreateStoredMessage came to.
struct CreatedStoredMessage {
  enum class Failure {
    kNone,   // name holds the whole message, synced (or in file, written)
    kOpen,   // name could not be created (err; EEXIST when no number is left)
    kWrite,  // name could not be written or synced (err); it is removed again
  };
  Failure failure = Failure::kNone;
  std::string name;  // the file written, or the one that failed
  int err = 0;
  // With StoredSync::kByCaller: the written file, still open and not yet
  // synced; the caller syncs it before it lets go of the message's source.
  File file;

  bool ok() const { return failure == Failure::kNone; }
};

// Writes the 190-byte header and then text as it is (a caller that wants
// the text's zero byte in the file puts it into text) into the file
// "<dir><number>.MSG" (dir is a plain prefix, normally ending in '/').
//
// lastNumber is the number of the last message created in dir, or -1 when
// unknown: -1 makes the directory be looked at for its highest number
// (leading decimal digits of the *.MSG names, held at INT_MAX). Each number
// tried is left in it, so a failed open still uses its number up; one
// beyond 16 bits leaves it -1. beforeOpen, when given, sees each name
// before it is tried.
//
// Reports nothing: the caller logs the failure in its own words.
//
// sync: kNow syncs the file before returning; kByCaller hands it back
// open in CreatedStoredMessage::file, written but not synced, for a
// caller that syncs many files in one round.
enum class StoredSync { kNow, kByCaller };
CreatedStoredMessage CreateStoredMessage(Platform& platform, const std::string& dir,
                                         const StoredMessageHeader& header, std::string_view text,
                                         int16_t& lastNumber,
                                         const std::function<void(const std::string& name)>& beforeOpen = {},
                                         StoredSync sync = StoredSync::kNow);

}  // namespace tw
