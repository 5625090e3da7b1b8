#pragma once
// Index entries that an append left unwritten. An appender writes its
// message's record, then the record's index entry; one that stopped
// between the two (killed, or its write failed and could not be undone)
// leaves records at the end of the pointer file without entries, and the
// board finds those messages by name no more. Every appender of the suite
// completes them under its append locks, before its own message.

#include <cstdint>
#include <string>

#include "common/msgbase/pointer_record.h"
#include "common/runtime.h"

namespace tw {

// The ends of one conference as an appender holds them.
struct HeldEnds {
  uint64_t ptr = 0;  // whole records
  uint64_t idx = 0;  // whole entries
};

// At most this many entries are made at once: they go into the index
// file's locked range, and the message's own entries must still fit.
inline constexpr uint32_t kMostEntriesCompleted = 1024;

// Writes the missing entries of the trailing records at ends.idx, each
// made from its record's own fields as every appender makes it
// (IndexEntryFor), and moves ends.idx behind them; logs '-' which records
// they were. The trailing records are those behind the record that the
// index file's last entry names or, when the index file is empty, every
// record but the first: the first record comes with the conference (the
// seed message, or the board's first message), never from an append.
// Records of seed messages are passed over: they need no entry.
// Running it again finds nothing to do. Nothing is read when the index
// file has as many entries as the pointer file has records, or when the
// pointer file holds one record; otherwise the index file's last entry is
// read, and the records of the gap when there is one. Records that do not
// follow on the entry's record by number are not an unfinished append and
// are left as they are. *whole, when given, tells whether nothing is left
// to complete afterwards (false when more than kMostEntriesCompleted were
// missing, or a read or write failed).
// REQUIRES: the append ranges of the conference held; last is the record
// at ends.ptr - 256.
// Returns 0, or -1 when a read or the write failed (logged as "Problem
// reading <name>: ..." or "Problem writing <name>: ..."); what a failed
// write left behind ends.idx is the caller's to put back.
int CompleteIndex(Runtime& rt, int conference, File& ptr, const std::string& ptrName, File& idx,
                  const std::string& idxName, const PointerRecord& last, HeldEnds& ends, bool* whole = nullptr);

}  // namespace tw
