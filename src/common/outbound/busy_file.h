#pragma once
// A node's busy file (nnnnnnnn.bsy beside its files in the outbound area),
// the mailers' sign that a program is using the node's files. Every
// program of the suite that changes a node's files there holds it
// meanwhile: the mailer does not send them then, and another program that
// finds it waits for its next run.
//
// Ours carry kBusyMark and are claimed (Platform::OpenClaimed) for as long
// as they are held, from the moment the name appears: the file is written
// under a name of its own first (the busy file's name and ".new", the
// making) and then renamed to the busy file's name in one step. So a busy
// file of ours that nobody claims was left by a run that ended without
// removing it (killed, or the power gone): the next program of the suite
// takes it over instead of waiting for a removal that never comes, and a
// making that nobody claims is removed. Busy files of the mailers (and any
// we cannot tell) are always waited for.

#include <string>

#include "common/runtime.h"

namespace tw {

// The text of the suite's busy files.
inline constexpr char kBusyMark[] = "Tarnwick\n";

class BusyFile {
 public:
  BusyFile(Runtime& rt, std::string path) : rt_(rt), path_(std::move(path)) {}
  ~BusyFile() { Release(); }
  BusyFile(const BusyFile&) = delete;
  BusyFile& operator=(const BusyFile&) = delete;

  // Makes the file, never over one that is there (in any letter case), or
  // takes over one of ours that an ended run left ('*' "Busy file <path>
  // was left by an ended run; taken over"). A making that an ended run
  // left goes first ('*' "Busy file <making> was left by an ended run;
  // removed"). Returns "" when held, else why not: "its node is busy
  // (<path>)" or "its busy file <path> cannot be made: <reason>".
  std::string Take();
  // True when the busy file at path or its making is there, in any letter
  // case: someone holds the node, or an ended run left them.
  static bool LeftBehind(Platform& platform, const std::string& path);
  // True when the last Take found the file there (the node is busy), false
  // when it took it or could not make it.
  bool found() const { return found_; }
  // Removes the file when this object holds it, then lets go of its
  // claim; a failure is logged.
  void Release();
  bool held() const { return held_; }
  // The claim held with it: a program that is handed it (SpawnOptions::
  // heldOpen) keeps the node taken while it runs.
  const File& claim() const { return claim_; }

 private:
  // The busy file there exists: taken over when it is ours and nobody
  // holds it, else busy.
  std::string TakeOver(const std::string& there);
  std::string Busy(const std::string& there);
  // Removes a making that nobody claims. False when another run claims
  // it: that run is making the busy file.
  bool ClearMakingLeft();
  std::string Make();

  Runtime& rt_;
  std::string path_;
  File claim_;
  bool held_ = false;
  bool found_ = false;
};

}  // namespace tw
