#pragma once
// The scanner's run context: everything one run of TWScan keeps between
// its steps. One instance per run, built by RunScan and passed to every
// step of the scan phase and the send phase.

#include <array>
#include <cstdint>
#include <string>

#include "common/config/config.h"
#include "common/program_main.h"
#include "common/runtime.h"
#include "scan/scan_sync.h"

namespace tw::scan {

// "TWScan v2.61" followed by the code page 437 byte E1h.
inline constexpr const char kProgramName[] = "TWScan v2.61\xE1";
inline constexpr const char kLogTag[] = "TSCN";

// One message text: at most kTextBufferSize - 1 characters are kept.
inline constexpr size_t kTextBufferSize = 16384;

// A run ends early with ProgramExit (1: a packet or a file-attach message
// cannot be created; 2: the text buffer cannot be had). RunScan catches it
// and runs the end step; the send phase does not run then, and packets
// still open are ended and stay for the next run.

// The packet of one hub in this run. A hub gets at most one packet per
// run; every area that lists the hub adds its messages to it.
struct HubPacket {
  // Open while messages are being added. It holds the packet's claim
  // (Platform::OpenClaimed) from its creation, so that another run never
  // takes it for a packet left behind.
  File file;
  // The claim after the packet was ended (ClosePacket moves file here): held
  // until the send phase is done with the packet.
  File claim;
  std::string name;   // the file name, "HHMMSSnn.PKT"; empty until opened
  std::string path;   // where it lies: ScanRun::workDir followed by name
  bool open = false;  // created, header written, terminating word not yet
  // The end of the header and the whole messages written so far. Every
  // message is written here, so a failed write leaves nothing behind that
  // counts: the next message and the terminating word overwrite it.
  uint64_t size = 0;
};

struct ScanRun {
  explicit ScanRun(Runtime& rt_) : rt(rt_) {}

  Runtime& rt;
  Config& cfg() { return rt.cfg; }
  Platform& platform() { return rt.platform; }

  // Run counters. total: every record marked and read for export; echo and
  // net: raised after the record's export step.
  int16_t totalCount = 0;
  int16_t echoCount = 0;
  int16_t netCount = 0;

  // Taken and increased by one for every copy of an echomail message
  // written into a hub's packet. Set from the clock at start-up.
  uint32_t msgidSerial = 0;

  // Increased for every packet opened; its low two decimal digits end
  // the packet's name.
  uint16_t packetCounter = 0;

  // The lowest free memory seen at the checkpoints (NoteMemory).
  uint64_t minFreeMemory = UINT64_MAX;

  // Set once the operator's interrupt has been noticed (PollInterrupt).
  bool interrupted = false;

  // Where packets are created, a plain prefix ending in '/'; "" is the
  // current working directory (the program's own choice). Tests point it
  // into their scratch directory.
  std::string workDir;

  // packets[i] belongs to cfg().hubs[i].
  std::array<HubPacket, kMaxHubs> packets{};
  // By area place: every hub of the area has had its packet opened.
  std::array<bool, kMaxAreas> packetsOpenedFor{};

  // What the run has written and syncs before it ends (scan_sync.h).
  RunSyncs syncs;

  // While the send phase hands a packet over: the claims of the outbound
  // area and of the node's busy file. Each archiver holds them open while
  // it works, so that a run killed meanwhile leaves the outbound and the
  // node taken until the archiver is done with the packet and the bundle.
  const File* outboundClaim = nullptr;
  const File* busyClaim = nullptr;

  // Memory checkpoint: lowers minFreeMemory to what the platform reports.
  void NoteMemory();

  // A safe point for the operator's interrupt. The first time the
  // platform reports one: writes "\r\n*** Interrupted by user ***\r\n",
  // logs '*' "Interrupted by user." and sets interrupted. Returns
  // interrupted. Safe points lie outside every record lock (each one is
  // released right after its access), so no lock is ever left to release.
  bool PollInterrupt();
};

}  // namespace tw::scan
