#pragma once
// The names of the outbound area, the one description of it that every
// program of the suite writes by (the scanner its bundles and packets,
// the packer its netmail): where a node's mail goes and what it is called,
// for each front-end mailer, and the node's busy file. Pure functions of
// the configuration and the date; nothing here touches a file.
//
//   BinkleyTerm, FrontDoor  <outbound>[.ZZZ]/NNNNnnnn.WDd   arcmail bundle
//   BinkleyTerm             <outbound>[.ZZZ]/NETNNODE.FLO   routing file
//   BinkleyTerm             <outbound>[.ZZZ]/NETNNODE.OUT   plain packet
//   FrontDoor               <outbound>[.ZZZ]/NNNNnnnn.PKT   plain packet
//   D'Bridge                <outbound>/F-ZZZNNN.NNN         queue file
//
// NNNN and nnnn: the net and node differences between the primary address
// and the hub; WD the weekday code, d the sequence digit; ZZZ the hub's
// zone in hexadecimal when it differs from the primary zone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/config/config.h"

namespace tw {

enum class Mailer { kFrontDoor, kBinkleyTerm, kDBridge, kUnknown };

// mailerName compared without regard to letter case with "FrontDoor",
// "BinkleyTerm" and "D'Bridge".
Mailer MailerOf(std::string_view mailerName);

// The hub's flavour as one of 'F' (normal), 'C' (crash), 'H' (hold) and
// 'I' (immediate). MailTy is read without regard to letter case; N and
// every letter that names no flavour are normal, so a mistyped flavour
// still sends the mail.
char FlavourOf(char mailTy);

// "SU", "MO", "TU", "WE", "TH", "FR", "SA" by weekday (0 = Sunday); any
// other number is taken modulo 7.
const char* WeekdayCode(int weekday);

// The directory (without a trailing '/') that holds the hub's bundles,
// routing file and plain packets: outboundDir without its trailing '/',
// and, unless the mailer is D'Bridge, ".%3.3x" with the hub's zone when it
// differs from the primary zone. The zone is written as an unsigned 16-bit
// number: zones above 4095 get four digits rather than share another
// zone's directory. The digits are lower case, as binkd and the other
// mailers on Linux name (and look for) zone directories; the names of the
// files inside keep their upper case, which those mailers read in any
// case. Returns none when outboundDir is empty (there is no outbound area
// to write into).
std::optional<std::string> BaseDirectory(const Config& cfg, const HubEntry& hub, Mailer mailer);

// "%.4X%.4X": primary net minus hub net and primary node minus hub node,
// each in 16 bits (a difference of -1 is FFFF).
std::string ArcmailStem(const FtnAddress& primary, const FtnAddress& hub);

// "<stem>.<weekday code><digit>".
std::string ArcmailName(const std::string& stem, int weekday, int digit);

inline constexpr int kBase36Limit = 36 * 36 * 36;  // 46656 values fit in three digits

// value in three base-36 digits ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ").
// An address field is taken as an unsigned 16-bit number, so values up to
// 46655 have a name; larger ones have none (returns none).
std::optional<std::string> Base36(int16_t value);

// The D'Bridge queue name of the hub's mail, flavour letter first (normal
// written as N): "%c-POINT.%s" with the point in base 36 for a hub that is
// a point, else "%c-%s%s.%s" with zone, net and node in base 36. None when
// a field needed is beyond three base-36 digits.
std::optional<std::string> QueueName(const HubEntry& hub);

// base + "/%4.4X%4.4X.%cLO" with the hub's net and node (16-bit) and its
// flavour letter: FLO, CLO, HLO or ILO.
std::string RoutingFileName(const std::string& base, const HubEntry& hub);

// base + "/%4.4X%4.4X." with the hub's net and node, and OUT, CUT, HUT or
// IUT by flavour.
std::string PlainPacketName(const std::string& base, const HubEntry& hub);

// base + "/<arcmail stem>.PKT": the plain packet that a FrontDoor file
// attach sends.
std::string AttachedPacketName(const std::string& base, const FtnAddress& primary,
                               const FtnAddress& hub);

// base + "/%4.4x%4.4x.pnt" with the node's net and node (16-bit, lower-case
// digits like a zone directory's): the
// directory that holds the mail of the node's points, under names made
// from net 0 and the point number (0000PPPP.OUT, 0000PPPP.FLO).
std::string PointDirectoryName(const std::string& base, const FtnAddress& node);

// dir + "/%04x%04x.bsy" with net and node (16-bit), the hexadecimal
// digits in lower case as the mailers write them: the file whose presence
// says that a program is using the node's files in dir.
std::string BusyFileName(const std::string& dir, int16_t net, int16_t node);

}  // namespace tw
