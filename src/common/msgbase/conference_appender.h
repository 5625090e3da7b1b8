#pragma once
// Appending one message to a conference of the message base, the one way
// every writer of the suite appends: the three files' ends locked
// (AppendLock), bytes of an unfinished record or index entry cut off, index
// entries that an earlier append left unwritten completed, the text
// converted into data blocks behind the data file's end, then for each part
// its blocks, its pointer record and its index entry. A message that fails
// leaves nothing of itself while the ends are held, and the locks are gone
// when Append returns. Opening, closing and syncing the files stay with the
// caller, which decides when its writes must be on the disk.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/msgbase/base_files.h"
#include "common/msgbase/convert_text.h"
#include "common/runtime.h"

namespace tw {

// The three files of one conference, open for reading and writing, with
// the paths that every report names. The appender writes through them; the
// caller owns them.
struct ConferenceFiles {
  int conference;
  File& dat;
  File& ptr;
  File& idx;
  const std::string& datName;
  const std::string& ptrName;
  const std::string& idxName;
};

// Opens the conference's file (found whatever its letter case, FindBaseFile)
// for reading and writing, its path into name. False when it cannot be
// opened, reported as ReportOpenProblem reports it.
bool OpenConferenceFile(Runtime& rt, int conference, BaseFile which, File& file, std::string& name);

// Syncs the three files, data, pointer and index file in that order; each
// failure is logged '-' "Problem writing <path>: <system text>" with
// "(error)" on the console. Returns 0, or -1 when one failed.
int SyncConferenceFiles(Runtime& rt, const ConferenceFiles& files);

// The pointer record's date text "MM-DD-YY HH:MM:SS" made from a packed
// message's date ("07 Mar 94  14:03:09"): day, month name and year split
// at blanks, the time at colons. A month name other than "Jan" to "Dec"
// gives month 13. Never longer than the field's 17 characters.
std::string ConvertPacketDate(std::string_view date);

// What every record of the message says besides its place and number.
struct AppendRecord {
  std::string date;  // the record's date text (ConvertPacketDate); cut to 17
  std::string from, to, subject;  // cut to 30, 30 and 40 characters
  bool isPrivate = false;
  uint8_t netmail = 1;  // the netmail, sent and kill-when-sent bytes
  uint8_t sent = 1;
  uint8_t killSent = 0;
  // The area's place in the configuration, named by the debug line
  // "Creating TWMSG-type message #n in area <place>".
  int areaPlace = 0;
};

// What the caller knows from its own last append to this conference.
struct AppendHint {
  // Where that append left the pointer, data and index files' ends: the
  // first lock attempt is placed there (AppendLock::Acquire).
  std::optional<std::array<uint64_t, 3>> ends;
  // The pointer and index files' ends at which no index entry was found
  // missing: while the ends stand there the check is not made again.
  std::optional<std::array<uint64_t, 2>> indexWhole;
};

struct AppendOutcome {
  enum class Result {
    kStored,    // every part is written
    kFailed,    // reported; nothing of the message stays (unless a cut-back failed, reported)
    kNoRecord,  // the pointer file holds no whole record: logged "Seek Error"
  };
  Result result = Result::kFailed;
  bool stored() const { return result == Result::kStored; }
  // kFailed because the conference is full ("Conference n is full: ..."):
  // the message does not fit, however often it is tried. Any other failure
  // is one of the files or their locks.
  bool full = false;

  // The records written and kept: every part when stored, else 0.
  int parts = 0;
  // The message number of the last record written (of the record before
  // the message when none was).
  int32_t lastNumber = 0;
  // True when a file was written or cut, even when put back afterwards:
  // its changes must go on the disk with the caller's next sync.
  bool wrote = false;
  // The hint for the next append to this conference; empty fields when
  // nothing is known.
  AppendHint next;
};

// Appends messages through one conference's open files.
class ConferenceAppender {
 public:
  ConferenceAppender(Runtime& rt, const ConferenceFiles& files) : rt_(rt), files_(files) {}

  // Appends the message: text converted by ConvertText into the records'
  // data blocks, one record and index entry per part. A part whose blocks
  // a record cannot address (block 65536 or beyond) fails the message
  // before anything of that part is written ("Conference n is full: ...").
  // Locks that cannot be had, writes that fail and a conference that keeps
  // growing under the locks are reported and fail it.
  // placed, when given, is told the place of the message's first record
  // (counted from 0) once the ends are held and before anything of the
  // message is written, so that a caller can note where to look for it.
  AppendOutcome Append(const AppendRecord& record, const ConvertInput& text, const AppendHint& hint = {},
                       const std::function<void(uint32_t firstRecord)>& placed = {});
  // Mends what an unfinished append left at the ends (Append does the same
  // before its message) and writes no message: locks the ends, cuts off
  // the bytes of an unfinished record or index entry, completes missing
  // index entries, releases. For a caller that finds its message stored
  // by an earlier run and so has nothing to append. parts stays 0;
  // stored() tells whether the ends could be held and mended.
  AppendOutcome Mend(const AppendHint& hint = {});

 private:
  Runtime& rt_;
  ConferenceFiles files_;
};

}  // namespace tw
