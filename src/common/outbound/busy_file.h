#pragma once
// A node's busy file (nnnnnnnn.bsy beside its files in the outbound area),
// the mailers' sign that a program is using the node's files. Every
// program of the suite that changes a node's files there holds it
// meanwhile: the mailer does not send them then, and another program that
// finds it waits for its next run.

#include <string>

#include "common/runtime.h"

namespace tw {

class BusyFile {
 public:
  BusyFile(Runtime& rt, std::string path) : rt_(rt), path_(std::move(path)) {}
  ~BusyFile() { Release(); }
  BusyFile(const BusyFile&) = delete;
  BusyFile& operator=(const BusyFile&) = delete;

  // Creates the file, never over one that is there (in any letter case).
  // Returns "" when held, else why not: "its node is busy (<path>)" or
  // "its busy file <path> cannot be made: <reason>".
  std::string Take();
  // True when the last Take found the file there (the node is busy), false
  // when it took it or could not make it.
  bool found() const { return found_; }
  // Removes the file when this object made it; a failure is logged.
  void Release();
  bool held() const { return held_; }

 private:
  Runtime& rt_;
  std::string path_;
  bool held_ = false;
  bool found_ = false;
};

}  // namespace tw
