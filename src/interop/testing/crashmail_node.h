#pragma once
// A node run by another tosser (crashmail), in a folder of its own: in/
// (inbound), out/ (its outbound area), tmp/ and pkt/ (its work
// directories) and msg/<area>/ (one *.msg directory per area). Its
// configuration is written from that tosser's documented keywords.

#include <string>
#include <vector>

#include "interop/testing/our_system.h"
#include "interop/testing/process.h"

namespace tw::interop {

class CrashmailNode {
 public:
  // root: an existing directory ending in '/'; address such as "1:100/5".
  CrashmailNode(std::string root, std::string address);

  std::string Dir(const std::string& name) const { return root_ + name; }
  // The directory of an area's *.msg files ("NETMAIL" and "BAD" are there
  // from the start).
  std::string AreaDir(const std::string& tag) const;

  // A node this one exchanges mail with, its bundles packed with zip.
  void AddLink(const std::string& address) { links_.push_back(address); }
  // Netmail for addresses that match pattern is routed to via (both in
  // that tosser's pattern form, "1:100/5.*", "*:*/*.0"). With no route
  // the node imports every netmail into its netmail area.
  void AddRoute(const std::string& pattern, const std::string& via) { routes_.push_back({pattern, via}); }
  // An echomail area sent to the links given.
  void AddArea(const std::string& tag, const std::vector<std::string>& exportTo);
  // Writes crashmail.prefs.
  void WriteConfig() const;

  // Runs crashmail with these arguments (TOSS, SCAN, ...) and the node's
  // configuration.
  ProgramResult Run(const std::vector<std::string>& args) const;
  std::string Log() const;
  // Names of the plain files in dir (relative to the root), sorted.
  std::vector<std::string> Files(const std::string& dir) const { return FileNames(Dir(dir)); }

  // A message written into an area as a reader leaves it: "<n>.msg",
  // letter case as that tosser wants it on Linux.
  void WriteMessage(const std::string& tag, int number, const StoredMessageHeader& header,
                    const std::string& text) const;
  std::vector<StoredFile> Messages(const std::string& tag) const { return ReadStoredFiles(AreaDir(tag)); }

 private:
  struct Area {
    std::string tag;
    std::vector<std::string> exportTo;
  };
  std::string root_;
  std::string address_;
  struct Route {
    std::string pattern;
    std::string via;
  };
  std::vector<std::string> links_;
  std::vector<Route> routes_;
  std::vector<Area> areas_;
};

}  // namespace tw::interop
