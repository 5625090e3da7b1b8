#pragma once
// The configuration model that TWTS.CFG fills, one per program run.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/config/ftn_address.h"
#include "common/platform/platform.h"

namespace tw {

inline constexpr int kMaxAkas = 10;       // Aka lines; entry 0 is the primary
inline constexpr int kMaxAddresses = 11;  // primary and akas, as the texts count them
inline constexpr int kMaxHubs = 10;
inline constexpr int kMaxAreas = 256;
inline constexpr int kHubSlots = 10;

inline constexpr int kConfigVersion = 4;

// Field widths of the texts; longer texts are cut with a '-' log line.
inline constexpr size_t kNameWidth = 35;      // sysopName, aliasName
inline constexpr size_t kHubNameWidth = 24;
inline constexpr size_t kOriginWidth = 79;    // defaultOrigin

// areatype: kind in the low four bits, options above.
inline constexpr uint16_t AREA_NETMAIL = 0x0001;
inline constexpr uint16_t AREA_STYLE_TW = 0x0002;
inline constexpr uint16_t AREA_STYLE_MSG = 0x0004;
inline constexpr uint16_t AREA_KIND_MASK = 0x000F;
// The kinds of areas kept in the message base: echomail and netmail, each
// also kept as *.MSG files in the dual kinds.
inline constexpr int AREA_KIND_ECHO_BASE = AREA_STYLE_TW;                                   // 2
inline constexpr int AREA_KIND_NETMAIL_BASE = AREA_STYLE_TW | AREA_NETMAIL;                 // 3
inline constexpr int AREA_KIND_ECHO_DUAL = AREA_STYLE_TW | AREA_STYLE_MSG;                  // 6
inline constexpr int AREA_KIND_NETMAIL_DUAL = AREA_STYLE_TW | AREA_STYLE_MSG | AREA_NETMAIL;  // 7

inline constexpr uint16_t AOPT_UPDATE_MSG = 0x0080;
inline constexpr uint16_t AOPT_FORCE_ALIAS = 0x0100;
inline constexpr uint16_t AOPT_NO_DUPE_CHECK = 0x0200;
inline constexpr uint16_t AOPT_KEEP_CONTROL = 0x0400;
inline constexpr uint16_t AOPT_SEND_ALL_FROM_SYSOP = 0x0800;
inline constexpr uint16_t AOPT_IGNORE_SENT_ON_SCAN = 0x1000;
inline constexpr uint16_t AOPT_NO_SENT_ON_SCAN = 0x2000;
inline constexpr uint16_t AOPT_NO_NETMAIL_ON_TOSS = 0x4000;
inline constexpr uint16_t AOPT_NO_SENT_ON_TOSS = 0x8000;

struct HubEntry {
  std::string name;  // at most kHubNameWidth characters
  FtnAddress HubAdd{0, 0, 0, 0};
  FtnAddress YourAdd{0, 0, 0, 0};
  char ArcTyp = ' ';  // Z L A X P R N O
  char MailTy = ' ';  // F (or N) normal, C crash, I immediate, H hold
};

struct AreaEntry {
  int16_t conference = -1;
  int16_t duptag = 0;
  std::optional<std::string> tag;  // upper case
  std::array<int16_t, kHubSlots> hubs{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  uint16_t areatype = 0;
  std::string msgDirectory;
  std::optional<std::string> title;
  std::optional<std::string> origin;  // absent: the default origin

  int kind() const { return areatype & AREA_KIND_MASK; }
};

struct Config {
  // Entry 0 is the primary address, 1..akaCount the akas and, behind them,
  // a copy of the primary appended by LoadConfig.
  std::array<FtnAddress, kMaxAddresses + 1> addresses{};
  int akaCount = 0;
  std::array<HubEntry, kMaxHubs> hubs{};
  int hubCount = 0;
  // Area number n (1-based, file order) is areas[n - 1], its "place".
  std::array<AreaEntry, kMaxAreas> areas{};
  int areaCount = 0;

  std::string sysopName;
  std::string aliasName;
  bool translateNames = false;

  // Directory settings are plain prefixes of file names; kept as written.
  std::string netmailDir;
  std::string messageDir;
  std::string outboundDir;
  std::string inboundDir;
  std::string tossStatFile;
  std::string logFileName;
  std::string mailerName;
  std::string defaultOrigin;

  bool secureMode = false;
  int16_t versionMajor = 0;
  int16_t versionMinor = 0;

  int16_t maxLines = 90;
  int16_t maxLineLen = 73;
  int16_t absLineLen = 80;
  int16_t lockRetries = 10;
  uint16_t lockWait = 1000;  // milliseconds
  uint16_t bufferSize = 16384;
  uint16_t maxMessageSize = 16384;

  // Run options from the command line.
  bool debugMode = false;
  bool verboseDump = false;
  std::string configFileName = "twts.cfg";
  bool optionH = false;
  bool optionT = false;
  bool optionU = false;
  bool optionR = false;
  bool skipCommandLine = false;
  // Set by a program that makes the configuration (the editor): a file
  // that does not exist yet is a new, empty configuration. For every
  // other program a missing file ends the run, since a run on nothing
  // configured would toss or scan mail into nowhere.
  bool missingConfigIsNew = false;

  bool sharingEnabled = false;
};

}  // namespace tw
