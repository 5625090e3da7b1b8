#include "interop/testing/binkd_node.h"

#include <filesystem>

#include "common/testing/fake_platform.h"

namespace tw::interop {

namespace {

std::string WithoutSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

BinkdNode::BinkdNode(std::string root, std::string address, std::string outbound, std::string inbound, int zone)
    : root_(std::move(root)), address_(std::move(address)), outbound_(WithoutSlash(std::move(outbound))),
      inbound_(WithoutSlash(std::move(inbound))), zone_(zone) {
  std::filesystem::create_directories(root_ + "insecure");
  std::filesystem::create_directories(root_ + "partial");
}

void BinkdNode::AddLink(const std::string& address, const std::string& password, int port) {
  links_.push_back({address, password, port});
}

void BinkdNode::WriteConfig(int listenPort) const {
  // Files of this mailer only, nothing of the system's installation: no
  // nodelist, sessions with a password only.
  std::string addresses = address_ + "@fidonet";
  for (const std::string& aka : akas_) addresses += " " + aka + "@fidonet";
  std::string text = "domain fidonet " + outbound_ + " " + std::to_string(zone_) + "\n"
                     "address " + addresses + "\n"
                     "sysname \"Test system " + address_ + "\"\n"
                     "sysop \"Test Sysop\"\n"
                     "location \"Loopback\"\n"
                     "nodeinfo 115200,TCP,BINKP\n"
                     "log " + root_ + "binkd.log\n"
                     "loglevel 4\n"
                     "conlog 3\n"
                     "pid-file " + root_ + "binkd.pid\n"
                     "inbound " + inbound_ + "\n"
                     "inbound-nonsecure " + root_ + "insecure\n"
                     "temp-inbound " + root_ + "partial\n"
                     "call-delay 1\n"
                     "rescan-delay 1\n"
                     "timeout 30\n";
  if (listenPort != 0) text += "listen 127.0.0.1:" + std::to_string(listenPort) + "\n";
  for (const Link& l : links_) {
    std::string host = l.port == 0 ? "-" : "127.0.0.1:" + std::to_string(l.port);
    text += "node " + l.address + "@fidonet -md " + host + " " + l.password + "\n";
  }
  tw::testing::WriteFileBytes(ConfigPath(), text);
}

std::string BinkdNode::Log() const {
  std::string path = root_ + "binkd.log";
  return std::filesystem::exists(path) ? tw::testing::ReadFileBytes(path) : "";
}

int BinkdNode::StartServer(Daemon& daemon) const {
  for (int attempt = 0; attempt < 5; ++attempt) {
    int port = FreeLoopbackPort();
    if (port <= 0) return -1;
    WriteConfig(port);
    if (!daemon.Start({FindTool("binkd"), "-s", ConfigPath()}, root_)) return -1;
    int seen = daemon.WaitForOutput({"listen on 127.0.0.1:" + std::to_string(port), "bind()"}, 20);
    if (seen == 0) return port;
    daemon.Stop();
    if (seen != 1) return -1;  // it ended or said nothing in time: not a port taken meanwhile
  }
  return -1;
}

ProgramResult BinkdNode::PollOnce(const std::string& link, double seconds) const {
  return RunProgram({FindTool("binkd"), "-p", "-P", link, ConfigPath()}, root_, seconds);
}

}  // namespace tw::interop
