#pragma once
// A mailer (binkd, from Debian) for one system: its configuration, log,
// pid file and temporary files in a folder of its own; the system's
// BinkleyTerm-style outbound and inbound directories; the links it
// exchanges mail with on 127.0.0.1.

#include <string>
#include <vector>

#include "interop/testing/process.h"

namespace tw::interop {

class BinkdNode {
 public:
  // root: the mailer's own folder (created). address: "1:100/5".
  // outbound: the system's outbound directory for its own zone (zone);
  // inbound: where received files go.
  BinkdNode(std::string root, std::string address, std::string outbound, std::string inbound, int zone = 1);

  // A further address of the system, presented in every session.
  void AddAka(const std::string& address) { akas_.push_back(address); }
  // A link with a session password; port is where it listens, 0 when it
  // only calls us.
  void AddLink(const std::string& address, const std::string& password, int port);
  // Writes binkd.cfg; with a port other than 0 it listens there.
  void WriteConfig(int listenPort) const;
  std::string ConfigPath() const { return root_ + "binkd.cfg"; }
  std::string Log() const;

  // Starts the mailer as a server on a free port of 127.0.0.1 (another
  // port is tried when the one chosen was taken meanwhile) and waits until
  // it listens. Returns the port, or -1 (the daemon's output tells why).
  int StartServer(Daemon& daemon) const;
  // Calls the link once from a client that ends when nothing more is to
  // be sent or received. binkd ends with 0 also when the call failed, so
  // callers judge by the files that moved.
  ProgramResult PollOnce(const std::string& link, double seconds = 60) const;

 private:
  struct Link {
    std::string address;
    std::string password;
    int port;
  };
  std::string root_;
  std::string address_;
  std::string outbound_;
  std::string inbound_;
  int zone_;
  std::vector<std::string> akas_;
  std::vector<Link> links_;
};

}  // namespace tw::interop
