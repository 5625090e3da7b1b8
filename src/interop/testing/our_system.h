#pragma once
// One system run by this suite, in a folder of its own, for tests that
// exchange mail with other software: work/ (TWTS.CFG, where the programs
// run), base/ (the message base), in/ (the mailer's inbound), out/ (the
// outbound area) and net/ (the mailer's netmail directory). Messages are
// posted the way the board writes them, and read back from the files.

#include <cstdint>
#include <string>
#include <vector>

#include "common/msgfile/stored_message.h"
#include "common/testing/board_post.h"
#include "common/testing/conference.h"
#include "interop/testing/process.h"

namespace tw::interop {

// A message as a user leaves it on the board: netmail flag set, sent flag
// clear. Line ends of the text are 01h.
using BoardPost = tw::testing::BoardMessage;

// A stored message (*.MSG) read back: its file name, header and text.
struct StoredFile {
  std::string name;
  StoredMessageHeader header;
  std::string text;  // everything behind the header, as on disk
};

// Names of the plain files in dir, sorted.
std::vector<std::string> FileNames(const std::string& dir);

class OurSystem {
 public:
  // root: an existing directory ending in '/'. address: the primary
  // address, such as "1:100/1".
  OurSystem(std::string root, std::string address);

  std::string Dir(const std::string& name) const { return root_ + name; }
  const std::string& address() const { return address_; }

  // Writes work/TWTS.CFG: the system's own lines (version, primary
  // address, sysop, directories, log, BinkleyTerm as mailer, origin), then
  // lines, which hold its hubs and areas.
  void WriteConfig(const std::string& lines) const;
  // A conference as the editor creates it, with the empty index file the
  // board adds.
  void Seed(int conference);
  // Appends a message to the conference as the board does (text blocks,
  // pointer record, index entry). Returns its message number.
  int32_t Post(int conference, const BoardPost& post) const;
  tw::testing::Conference Read(int conference) const {
    return tw::testing::ReadConference(Dir("base/"), conference);
  }

  // Runs one of this suite's programs (twscan, twtoss, ...) in work/.
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args = {}) const;
  std::string Log() const;

  // Names of the plain files in dir (relative to the root), sorted.
  std::vector<std::string> Files(const std::string& dir) const { return FileNames(Dir(dir)); }

 private:
  std::string root_;
  std::string address_;
};

// The stored messages of a directory whose names end in ".msg" in any
// letter case, in the order of their numbers.
std::vector<StoredFile> ReadStoredFiles(const std::string& dir);

// A stored message's bytes: header, then text (written as given).
std::string StoredBytes(const StoredMessageHeader& header, const std::string& text);

// The lines of an FTN text: split at CR, line feeds dropped (readers
// ignore them), the text ended at its first zero byte.
std::vector<std::string> TextLines(const std::string& text);

}  // namespace tw::interop
