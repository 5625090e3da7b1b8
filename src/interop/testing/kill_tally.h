#pragma once
// What a kill test counts, and how it finds its messages again: each
// message of the input carries a mark with its number in its text, which
// every program passes on untouched, so a copy is recognised in a
// conference, a packet, a bundle or a stored message.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tw::interop {

// "Kill-mark #000042.": the mark of message 42.
std::string KillMark(int id);
// The numbers of the marks in bytes, in order.
std::vector<int> KillMarksIn(std::string_view bytes);

// The messages of one file as the mailer would hand it on: a packet, or a
// ZIP bundle of packets (unpacked with unzip into a directory of its own
// under scratchDir). Each message counts by the first mark in its text.
struct MailFileContents {
  std::vector<int> ids;             // one per message read
  std::vector<std::string> faults;  // what could not be read, one line each
};
MailFileContents ReadMailFile(const std::string& path, const std::string& scratchDir);

// Every mark in a file or, for a directory, in the files under it, ZIP
// bundles unpacked first: for files that may be damaged anywhere.
std::vector<int> KillMarksInTree(const std::string& path, const std::string& scratchDir);

// The figures of one program's kill test and what lies behind them.
struct KillTally {
  std::string program;
  int kills = 0;
  int messages = 0;
  int lost = 0;
  int doubled = 0;
  int stranded = 0;
  // Other faults (a failed run, a conference that fails its check, a
  // damaged file): the test fails on any of them.
  std::vector<std::string> faults;
  // Which messages were lost, doubled or stranded and where their copies
  // were, and which files were left behind: a few of each are shown.
  enum Kind { kLost, kDoubled, kStranded, kLeft, kKinds };
  std::array<std::vector<std::string>, kKinds> examples;

  void Example(Kind kind, const std::string& line) { examples[kind].push_back(line); }
  // "twtoss: 200 kills, 4000 messages, 0 lost, 0 doubled, 0 stranded"
  std::string Line() const;
  bool Clean() const { return lost == 0 && doubled == 0 && stranded == 0 && faults.empty(); }
  // The figures, the faults and the first examples, for a failing test.
  std::string Report() const;
};

}  // namespace tw::interop
