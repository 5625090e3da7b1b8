#include "interop/testing/crashmail_node.h"

#include <algorithm>
#include <filesystem>

#include "common/testing/fake_platform.h"

namespace tw::interop {

CrashmailNode::CrashmailNode(std::string root, std::string address)
    : root_(std::move(root)), address_(std::move(address)) {
  for (const char* d : {"in", "out", "tmp", "pkt"}) std::filesystem::create_directories(root_ + d);
  std::filesystem::create_directories(AreaDir("NETMAIL"));
  std::filesystem::create_directories(AreaDir("BAD"));
}

std::string CrashmailNode::AreaDir(const std::string& tag) const {
  std::string name = tag;
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return root_ + "msg/" + name;
}

void CrashmailNode::AddArea(const std::string& tag, const std::vector<std::string>& exportTo) {
  areas_.push_back({tag, exportTo});
  std::filesystem::create_directories(AreaDir(tag));
}

void CrashmailNode::WriteConfig() const {
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  std::string aka = address_ + ".0";
  std::string text = "SYSOP \"Hub Sysop\"\n"
                     "LOGFILE " + q(Dir("crashmail.log")) + "\n"
                     "LOGLEVEL 5\n"
                     "DUPEFILE " + q(Dir("dupes")) + " 200\n"
                     "DUPEMODE BAD\n"
                     "DEFAULTZONE 1\n"
                     "INBOUND " + q(Dir("in")) + "\n"
                     "OUTBOUND " + q(Dir("out")) + "\n"
                     "TEMPDIR " + q(Dir("tmp")) + "\n"
                     "CREATEPKTDIR " + q(Dir("pkt")) + "\n"
                     "PACKETDIR " + q(Dir("out")) + "\n"
                     "STATSFILE " + q(Dir("stats")) + "\n"
                     "IMPORTSEENBY\n"
                     "PACKER \"ZIP\" \"zip -j %a %f\" \"unzip -j %a\" \"PK\"\n"
                     "AKA " + aka + "\n";
  if (routes_.empty()) text += "NOROUTE\n";
  for (const Route& r : routes_) text += "ROUTE " + q(r.pattern) + " " + q(r.via) + " " + aka + "\n";
  for (const std::string& link : links_) text += "NODE " + link + ".0 \"ZIP\" \"\"\n";
  text += "NETMAIL \"NETMAIL\" " + aka + " MSG " + q(AreaDir("NETMAIL")) + "\n";
  text += "AREA \"BAD\" " + aka + " MSG " + q(AreaDir("BAD")) + "\n";
  for (const Area& a : areas_) {
    text += "AREA " + q(a.tag) + " " + aka + " MSG " + q(AreaDir(a.tag)) + "\n";
    if (!a.exportTo.empty()) {
      text += "EXPORT";
      for (const std::string& n : a.exportTo) text += " " + n + ".0";
      text += "\n";
    }
  }
  tw::testing::WriteFileBytes(Dir("crashmail.prefs"), text);
}

ProgramResult CrashmailNode::Run(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {FindTool("crashmail"), "SETTINGS", Dir("crashmail.prefs")};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, root_, 60);
}

std::string CrashmailNode::Log() const {
  std::string path = Dir("crashmail.log");
  return std::filesystem::exists(path) ? tw::testing::ReadFileBytes(path) : "";
}

void CrashmailNode::WriteMessage(const std::string& tag, int number, const StoredMessageHeader& header,
                                 const std::string& text) const {
  tw::testing::WriteFileBytes(AreaDir(tag) + "/" + std::to_string(number) + ".msg", StoredBytes(header, text));
}

}  // namespace tw::interop
