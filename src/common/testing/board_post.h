#pragma once
// Messages posted to a conference the way the board writes them, for tests
// of the programs that read what the board left: the text in 128-byte
// blocks behind the data file's, the pointer record with the next message
// number behind the pointer file's, and (where the board keeps one) the
// index entry.

#include <cstdint>
#include <string>

#include "common/msgbase/pointer_record.h"

namespace tw::testing {

// A message as a user leaves it on the board: netmail flag set, sent flag
// clear. Line ends of the text are 01h.
struct BoardMessage {
  std::string date = "03-07-26 13:58:00";
  std::string from = "Jane Doe";
  std::string to = "All";
  std::string subject = "Hello";
  std::string text = "Hello there.\x01" "Second line.\x01";
  bool netmail = true;
  bool sent = false;
  bool isPrivate = false;
  bool killSent = false;
  uint8_t noExport = 0;  // byte 158
};

// Appends the text of m to dat as blocks (one empty block for an empty
// text) and returns its pointer record: message number, conference, the
// texts (the second addressee the same as the first) and the flags.
PointerRecord AppendBoardMessage(std::string& dat, const BoardMessage& m, int conference, uint32_t number);

enum class BoardIndex { kLeft, kAppended };

// Posts m to the conference's files in messageDir: its blocks at the end
// of the data file, its record at the end of the pointer file with the
// number behind the last record's (1 in an empty file), and with
// BoardIndex::kAppended its entry at the end of the index file. Missing
// files are made. Returns the message number.
int32_t PostAsTheBoard(const std::string& messageDir, int conference, const BoardMessage& m, BoardIndex index);

}  // namespace tw::testing
