/*
 * Builds the input for the benchmark: mail packets, ZIP bundles of those packets, and a finished
 * local message base. Each packet message is drawn from a seeded random stream, encoded and handed
 * to a writer that gathers one packet in memory and keeps the counts in a CorpusFacts that all
 * steps share. The counts are saved as text beside the packets and can be loaded again later.
 * Bundling works on the packets found on disk, so they must be written first. The order of random
 * draws is part of the result: one draw more or less changes everything that follows.
 */
#include "bench/corpus.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/msgbase/pointer_record.h"
#include "common/msgfile/dupe_file.h"
#include "common/packet/packed_message.h"
#include "common/packet/packet_header.h"
#include "common/platform/posix_platform.h"
#include "common/text/format.h"

namespace tw::bench {
namespace {

namespace fs = std::filesystem;

// The texts are drawn from this list and the name lists below, so a change to their length or
// order changes the corpus that a seed gives.
const std::vector<std::string> kWords = {
    "the", "of", "and", "to", "a", "in", "is", "that", "it", "for", "was", "on", "with", "as", "be", "at",
    "by", "this", "have", "from", "or", "one", "had", "not", "but", "what", "all", "were", "when", "we",
    "there", "can", "an", "your", "which", "their", "said", "if", "do", "will", "each", "about", "how", "up",
    "out", "them", "then", "she", "many", "some", "so", "these", "would", "other", "into", "has", "more",
    "her", "two", "like", "him", "see", "time", "could", "no", "make", "than", "first", "been", "its", "who",
    "now", "people", "my", "made", "over", "did", "down", "only", "way", "find", "use", "may", "water",
    "long", "little", "very", "after", "words", "called", "just", "where", "most", "know", "modem", "board",
    "node", "echo", "netmail", "packet", "tosser", "mailer", "sysop", "caller", "baud", "zmodem", "upload",
    "download", "config", "batch", "file", "drive", "memory", "driver", "network", "message", "reply",
    "thread", "moderator", "rules", "hub", "uplink", "feed", "nodelist", "zone", "region", "weekend",
    "tonight", "yesterday", "really", "think", "because", "problem", "version", "release", "beta", "works",
    "again", "before", "never", "always", "something", "anyone", "someone", "thanks", "question", "answer",
    "computer", "keyboard", "printer", "screen", "colour", "menu", "door", "game", "points", "score",
    "weather", "garden", "radio", "antenna", "station", "frequency", "signal", "noise", "power", "supply",
    "cable", "serial", "port", "interrupt", "address", "segment", "pointer", "buffer", "stack", "heap"};

const std::vector<std::string> kFirstNames = {"Jane", "John", "Mary", "Peter", "Anna", "Mark", "Linda", "Paul",
                                              "Susan", "Tom", "Karen", "Brian", "Alice", "Frank", "Ruth",
                                              "George", "Helen", "Dave", "Nancy", "Steve", "Carol", "Mike"};
const std::vector<std::string> kLastNames = {"Smith", "Jones", "Miller", "Brown", "Wilson", "Taylor", "Clark",
                                             "Walker", "Young", "King", "Wright", "Hill", "Green", "Baker",
                                             "Adams", "Nelson", "Carter", "Turner", "Parker", "Evans"};
const std::vector<std::string> kBoards = {"The Night Owl", "Cellar Door BBS", "Harbour Lights", "Data Junction",
                                          "The Lighthouse", "Northern Star", "Crossroads", "Silicon Valley North",
                                          "The Rusty Modem", "Blue Ridge Online", "Midnight Express"};
const std::vector<std::string> kEditors = {"GoldED 2.50+", "timEd 1.10", "FastEcho 1.45", "Blue Wave/DOS v2.30",
                                           "OFFLINE 1.58", "msged 4.00"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Nets of the systems that write the echomail (the origin addresses).
constexpr int kOriginNets = 400;
// Nets 100 to 499 with nodes 1 to 60 give 24,000 possible origin addresses.
constexpr int kOriginNodes = 60;

std::string Name(Random& r) { return r.Pick(kFirstNames) + " " + r.Pick(kLastNames); }

// Zero words give an empty string, which is why the capital is set only when there is a first
// letter. The cast to unsigned char is needed because toupper is undefined for negative values.
std::string Sentence(Random& r, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i) s += ' ';
    s += r.Pick(kWords);
  }
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// The length of a message body: most between 500 bytes and 3 KB, some
// down to 100 bytes, some up to 12 KB (each range log-uniform).
int BodySize(Random& r) {
  // Of 100 picks, 1 to 10 choose the short range, 91 to 100 the long one, and the other 80 stay
  // with this one.
  double lo = 500, hi = 3000;
  int pick = r.Between(1, 100);
  if (pick <= 10) {
    lo = 100;
    hi = 500;
  } else if (pick > 90) {
    lo = 3000;
    hi = 12000;
  }
  // u runs from 0 to 0.999999, so the upper bound is never reached. At u = 0.5 the result is the
  // geometric middle of the range: 1,224 for 500 to 3,000, 223 for the short range and 6,000 for
  // the long one.
  double u = static_cast<double>(r.Next() % 1000000) / 1000000.0;
  return static_cast<int>(lo * std::pow(hi / lo, u));
}

// Lines of a body, each ended by end: paragraphs of wrapped words, blank
// lines between them, now and then a quoted line.
std::string Body(Random& r, int size, char end) {
  // The size is a minimum: it is tested before each line is begun, so the last line and the blank
  // one after it may go past it. A size of 0 or less gives an empty body.
  std::string body;
  std::string quote = "";
  while (static_cast<int>(body.size()) < size) {
    int lines = r.Between(1, 6);
    bool quoted = r.Percent(20);
    // The quote mark is made of two initials, as in " JS> ", and stays the same for all lines of
    // its paragraph.
    if (quoted) quote = std::string(1, r.Pick(kFirstNames)[0]) + r.Pick(kLastNames)[0] + "> ";
    for (int l = 0; l < lines && static_cast<int>(body.size()) < size; ++l) {
      std::string line = quoted ? " " + quote : "";
      int width = r.Between(55, 76);
      while (static_cast<int>(line.size()) < width) line += r.Pick(kWords) + " ";
      // The width is at least 55 and a quote prefix has 5 characters, so at least one word has
      // been added and the character removed is the space behind the last one.
      line.pop_back();
      body += line;
      body += end;
    }
    body += end;
  }
  return body;
}

// Used for the REPLY line, which therefore names a random system and need not point to a message
// in the corpus.
std::string OriginAddress(Random& r) {
  return Format("1:%d/%d", r.Between(100, 100 + kOriginNets - 1), r.Between(1, kOriginNodes));
}

// "07 Mar 26  14:03:09" for the message numbered serial (one every 37 seconds).
std::string PacketDate(int serial, int bump) {
  // The product is taken in 64 bits so that a large serial cannot overflow. Every month has 28
  // days here, which keeps each date valid, and after 336 days the dates begin again, as the year
  // is fixed. Serial 100 without a bump is 3,700 seconds, so "01 Jan 26  01:01:40".
  int64_t t = static_cast<int64_t>(serial) * 37 + bump;
  int second = static_cast<int>(t % 60), minute = static_cast<int>(t / 60 % 60), hour = static_cast<int>(t / 3600 % 24);
  int64_t days = t / 86400;
  int day = static_cast<int>(days % 28) + 1, month = static_cast<int>(days / 28 % 12);
  return Format("%02d %s 26  %02d:%02d:%02d", day, kMonths[month], hour, minute, second);
}

// The two check values a duplicate check keeps for an echomail message.
uint32_t CheckPair(const PackedMessage& m, const std::string& originText) {
  // One leading "Re: " in any case is left out, so a reply and its original count as the same
  // subject. The length is tested first because the four characters are then read by index.
  std::string_view subject = m.subject;
  if (subject.size() >= 4 && (subject[0] == 'R' || subject[0] == 'r') && (subject[1] == 'E' || subject[1] == 'e') &&
      subject[2] == ':' && subject[3] == ' ') {
    subject.remove_prefix(4);
  }
  uint16_t header = DupeCheckValue(m.date + m.to + m.from + std::string(subject));
  // The header's value fills the upper 16 bits and the origin's the lower 16, so 0x1234 and 0xABCD
  // become 0x1234ABCD. Two messages clash only when both halves agree.
  return static_cast<uint32_t>(header) << 16 | DupeCheckValue(originText);
}

// "4" and "5" take their net from the entry before them. They fit on the first line for certain,
// and all later entries are written as net/node, so no wrapped line begins with a bare node. The
// random entries are neither sorted nor kept from repeating.
std::string SeenBy(Random& r, int originNet, int originNode) {
  // Both hubs and this system have seen it, and the systems on its way.
  std::vector<std::string> entries = {"2/3", "4", "5"};
  entries.push_back(Format("%d/%d", originNet, originNode));
  int more = r.Between(4, 30);
  for (int i = 0; i < more; ++i) entries.push_back(Format("%d/%d", r.Between(100, 499), r.Between(1, 200)));
  std::string text, line = "SEEN-BY:";
  for (const std::string& e : entries) {
    // The 1 is the space before the entry. A line that would pass 78 characters is closed first,
    // and the entry opens the next one.
    if (line.size() + e.size() + 1 > 78) {
      text += line + "\r";
      line = "SEEN-BY:";
    }
    line += " " + e;
  }
  return text + line + "\r";
}

// Gathers one packet at a time: Start, then Add for each message, then Finish. Nothing reaches the
// disk before Finish. The facts are held by reference, so they must outlive the writer.
class PacketWriter {
 public:
  PacketWriter(const std::string& dir, CorpusFacts& facts) : dir_(dir), facts_(facts) {}

  // The hub chooses the sending node, 3 or 5, which has to agree with the last entry of the PATH
  // line in the packet's messages.
  void Start(int hub) {
    PacketHeader h;
    h.origNode = static_cast<uint16_t>(hub == 0 ? 3 : 5);
    h.destNode = 4;
    h.origNet = 2;
    h.destNet = 2;
    // A fixed date instead of the clock, so that the same seed gives the same bytes on any day.
    h.year = 2026;
    h.month = 2;
    h.day = 14;
    h.hour = 20;
    h.productLow = 12;
    h.revisionMajor = 2;
    h.origZone1 = 1;
    h.destZone1 = 1;
    h.capability = 1;
    // The same capability value with its two bytes exchanged, so 0x0001 becomes 0x0100. Change
    // both together.
    h.capabilitySwapped = 0x0100;
    h.origZone = 1;
    h.destZone = 1;
    auto bytes = EncodePacketHeader(h);
    // Assigning replaces the bytes of the packet before, so the writer can be used again after
    // Finish.
    buffer_.assign(bytes.begin(), bytes.end());
  }
  void Add(const std::vector<uint8_t>& message) {
    buffer_.insert(buffer_.end(), message.begin(), message.end());
    // Sizes are those of the encoded messages in the order of writing, copies included. Cutting
    // the corpus into smaller packets leaves this list unchanged.
    facts_.messageSizes.push_back(static_cast<uint32_t>(message.size()));
  }
  void Finish() {
    buffer_.insert(buffer_.end(), kPacketEndWord.begin(), kPacketEndWord.end());
    // Counted before the name is made, so the first file is 00000001.pkt. The padding to eight
    // digits keeps name order equal to writing order, which bundling relies on.
    ++facts_.packets;
    std::string path = dir_ + Format("%08x.pkt", facts_.packets);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
    facts_.packetBytes += buffer_.size();
  }

 private:
  std::string dir_;
  CorpusFacts& facts_;
  std::vector<uint8_t> buffer_;
};

// Runs once after the packets and again after bundling, each time replacing both files. The areas
// line has to come before the area lines, because ReadFacts makes room for them when it meets it.
void WriteFacts(const CorpusFacts& f, const std::string& dir) {
  std::ofstream out(dir + "corpus.txt");
  out << "messages " << f.messages << "\nechomail " << f.echomail << "\nduplicates " << f.duplicates
      << "\nnetmail " << f.netmail << "\npackets " << f.packets << "\nbundles " << f.bundles << "\npacket_bytes "
      << f.packetBytes << "\nbundle_bytes " << f.bundleBytes << "\nareas " << f.perArea.size() << "\n";
  for (size_t a = 0; a < f.perArea.size(); ++a) out << "area " << a + 1 << " " << f.perArea[a] << "\n";
  // Closing writes out what is still buffered, so a failure there shows in the check at the end.
  out.close();
  std::ofstream sizes(dir + "sizes.txt");
  for (uint32_t s : f.messageSizes) sizes << s << "\n";
  if (!out || !sizes) throw std::runtime_error("cannot write the facts in " + dir);
}

}  // namespace

// Area 1 gives BENCH.ECHO01. Two digits are the minimum, so an area above 99 simply gets a longer
// tag.
std::string AreaTag(int area) { return Format("BENCH.ECHO%02d", area); }

int AreasFor(int messages, int wanted) {
  // About 2,100 bytes of data file per message, and areas that receive up
  // to 1.4 times their share: 2,600 messages an area keep the fullest
  // within the block numbers.
  constexpr int kPerArea = 2600;
  // Rounds up: 10,000 messages need 4 areas even if only 2 were wanted, while a higher wish is
  // kept. The fullest area then gets about 3,640 messages or 7.6 million bytes, near 59,700 blocks
  // of 128 bytes, below the 65,536 that a 16-bit block number can tell apart.
  return std::max(wanted, (messages + kPerArea - 1) / kPerArea);
}

namespace {

// The messages of the next split packet when left remain for the packet
// it is cut from: splitMin to splitMax, never leaving fewer than splitMin
// for the one after; all of them when fewer than splitMin remain.
int NextChunk(Random& r, const CorpusOptions& o, int left) {
  // A lower bound of at least 1 keeps a packet from being empty while messages remain, and hi is
  // raised to lo so that the range is valid.
  const int lo = std::max(1, o.splitMin), hi = std::max(lo, o.splitMax);
  if (left <= lo) return left;
  int chunk = r.Between(lo, hi);
  // With 5 to 20 and 22 left, a draw of 20 would strand 2, so 17 are taken and 5 remain. With 18
  // left, a draw of 15 would strand 3, so all 18 go together. Leaving lo keeps this packet at lo
  // or more as long as hi is at least twice lo less one.
  if (left - chunk >= lo) return chunk;
  // Too few would remain: take them all if they fit, else leave just lo.
  return left <= hi ? left : left - lo;
}

}  // namespace

// Fills packets until the total is reached. Each message becomes a copy of an earlier one, a
// netmail or a new echomail, tried in that order, and each way counts once in facts.messages.
CorpusFacts WritePacketCorpus(const CorpusOptions& o, const std::string& root) {
  const std::string dir = root + "pkt/";
  // Packets of an earlier run would otherwise be read, and bundled, with the new ones.
  fs::remove_all(dir);
  fs::create_directories(dir);
  Random r(o.seed);
  CorpusFacts facts;
  facts.perArea.assign(static_cast<size_t>(o.areas), 0);
  // Every new echomail message of an area has check values no other one of
  // the area has, so only the real copies are duplicates, in any order.
  std::vector<std::unordered_set<uint32_t>> seen(static_cast<size_t>(o.areas));
  PacketWriter writer(dir, facts);

  // Drawn in both orders, though the alternating one replaces it with the first message.
  int area = r.Between(1, o.areas);
  int slot = 0;  // position in the alternating order
  int hub = 0;
  // The split's own stream: the main one draws the same with or without it.
  Random split(o.seed ^ 0x5A17'5A17'5A17'5A17ull);
  while (facts.messages < o.messages) {
    writer.Start(hub);
    // Drawn without regard to splitting, so both forms of a corpus use the main stream alike. The
    // last packet may hold fewer messages than drawn.
    int size = r.Between(o.packetMin, o.packetMax);
    // Messages left for the written packet, when split.
    int left = std::min(size, o.messages - facts.messages);
    // Without splitting the chunk starts at 0 and counts down below it, which does no harm because
    // it is read only when splitMax is set.
    int chunk = o.splitMax > 0 ? NextChunk(split, o, left) : 0;
    // Messages of this packet, by area, that a duplicate may copy.
    std::vector<std::vector<std::vector<uint8_t>>> recent(static_cast<size_t>(o.areas));
    for (int i = 0; i < size && facts.messages < o.messages; ++i) {
      if (o.order == AreaOrder::kAlternate) {
        // The position moves on with every message, copies and netmail included, so echomail alone
        // strictly alternates only when those two are off. Three areas give 1, 2, 3, 1 and so on.
        area = slot % o.areas + 1;
        ++slot;
      } else if (r.Percent(4)) {
        // The area otherwise stays the same, so messages come in runs with about 25 between two
        // redraws.
        area = r.Between(1, o.areas);
      }
      // Closes a full small packet just before another message is written, so no empty one is left
      // at the end. The hub stays the same and the main stream is not touched, which keeps the
      // messages equal to those of the unsplit corpus.
      if (o.splitMax > 0 && chunk == 0) {
        writer.Finish();
        writer.Start(hub);
        chunk = NextChunk(split, o, left);
      }
      --chunk;
      --left;
      auto& copies = recent[static_cast<size_t>(area - 1)];
      ++facts.messages;
      if (!copies.empty() && r.Percent(o.duplicatePercent) && facts.duplicates < o.maxDuplicates) {
        // An exact copy of an encoded message, with the same MSGID and date. It comes from the
        // same area and the same drawn packet, though splitting may put the two in different
        // files. It is not added to perArea, which counts new messages only.
        writer.Add(copies[r.Next() % copies.size()]);
        ++facts.duplicates;
        continue;
      }
      PackedMessage m;
      const int serial = facts.messages;
      m.destNode = 4;
      m.destNet = 2;
      m.from = Name(r);
      // Netmail has no AREA line and takes no part in the areas' check values or counts.
      if (r.Percent(o.netmailPercent) && facts.netmail < o.maxNetmail) {
        m.origNet = static_cast<uint16_t>(r.Between(100, 499));
        m.origNode = static_cast<uint16_t>(r.Between(1, 200));
        m.to = "Joe Sysop";
        m.subject = Sentence(r, r.Between(2, 5));
        m.date = PacketDate(serial, 0);
        m.attribute = 1;
        // The random number is cut to 32 bits, so it prints as exactly eight hex digits.
        m.text = Format("\x01INTL 1:2/4 1:%d/%d\r\x01MSGID: 1:%d/%d %08llx\r", m.origNet, m.origNode, m.origNet,
                        m.origNode, static_cast<unsigned long long>(r.Next() & 0xFFFFFFFF));
        m.text += Body(r, BodySize(r), '\r') + "--- " + r.Pick(kEditors) + "\r";
        writer.Add(EncodePackedMessage(m));
        ++facts.netmail;
        continue;
      }
      const int originNet = r.Between(100, 100 + kOriginNets - 1), originNode = r.Between(1, kOriginNodes);
      const std::string origin = Format("1:%d/%d", originNet, originNode);
      m.origNet = static_cast<uint16_t>(originNet);
      m.origNode = static_cast<uint16_t>(originNode);
      m.to = r.Percent(70) ? "All" : Name(r);
      m.subject = (r.Percent(25) ? "Re: " : "") + Sentence(r, r.Between(1, 6));
      // Cut to the field's limit before the check values are taken, so that they are computed from
      // the subject the packet carries.
      if (m.subject.size() > kPackedSubjectMax) m.subject.resize(kPackedSubjectMax);
      int bump = 0;
      // Moves the date on by one second until the pair is new in this area, so 14:03:09 becomes
      // 14:03:10 after one clash. A pair of 0 is refused as well. Without this, two different
      // messages could pass for duplicates and the expected counts would be wrong.
      do {
        m.date = PacketDate(serial, bump++);
      } while (!seen[static_cast<size_t>(area - 1)].insert(CheckPair(m, origin)).second ||
               CheckPair(m, origin) == 0);
      // The AREA line has to be the first of the text, since it is what marks a message as
      // echomail.
      m.text = "AREA:" + AreaTag(area) + "\r";
      m.text += Format("\x01MSGID: %s %08llx\r", origin.c_str(), static_cast<unsigned long long>(r.Next() & 0xFFFFFFFF));
      if (r.Percent(30)) {
        m.text += Format("\x01REPLY: %s %08llx\r", OriginAddress(r).c_str(),
                         static_cast<unsigned long long>(r.Next() & 0xFFFFFFFF));
      }
      // The literal is in two parts because C is a hex digit: written as one, the escape would
      // take it in and go past \x01.
      if (r.Percent(50)) m.text += "\x01" "CHRS: CP437 2\r";
      m.text += Body(r, BodySize(r), '\r');
      m.text += "--- " + r.Pick(kEditors) + "\r";
      m.text += " * Origin: " + r.Pick(kBoards) + " (" + origin + ")\r";
      m.text += SeenBy(r, originNet, originNode);
      m.text += Format("\x01PATH: %d/%d 2/%d\r", originNet, originNode, hub == 0 ? 3 : 5);
      std::vector<uint8_t> bytes = EncodePackedMessage(m);
      writer.Add(bytes);
      // Moved only after the writer has taken its own copy of the bytes.
      copies.push_back(std::move(bytes));
      // Keeps the last 32 messages of the area, which bounds the memory and lets duplicates copy
      // recent mail.
      if (copies.size() > 32) copies.erase(copies.begin());
      ++facts.echomail;
      ++facts.perArea[static_cast<size_t>(area - 1)];
    }
    writer.Finish();
    // Changes once per drawn packet, so all small packets cut from one share their hub.
    hub = 1 - hub;
  }
  WriteFacts(facts, root);
  return facts;
}

// Packs the packets in name order, packetsPerBundle to a bundle, with the rest in the last: 7
// packets at 3 each give 3, 3 and 1. The step must be at least 1 or the loop would not move on.
int WriteBundles(const CorpusOptions& o, const std::string& root, CorpusFacts& facts) {
  const std::string zipDir = root + "zip/";
  // Zip adds to an archive that exists, so old bundles have to go first.
  fs::remove_all(zipDir);
  fs::create_directories(zipDir);
  std::vector<std::string> packets;
  for (const auto& e : fs::directory_iterator(root + "pkt/")) packets.push_back(e.path().string());
  std::sort(packets.begin(), packets.end());
  PosixPlatform platform;
  // Set back to zero so that facts loaded from an earlier run are not added to.
  facts.bundles = 0;
  facts.bundleBytes = 0;
  for (size_t at = 0; at < packets.size(); at += static_cast<size_t>(o.packetsPerBundle)) {
    ++facts.bundles;
    std::string bundle = zipDir + Format("%08x.mo0", facts.bundles);
    // -j stores the packets without their directories, -q keeps zip quiet and -X leaves out extra
    // file attributes.
    std::vector<std::string> argv = {"zip", "-j", "-q", "-X", bundle};
    for (size_t p = at; p < std::min(packets.size(), at + static_cast<size_t>(o.packetsPerBundle)); ++p) {
      argv.push_back(packets[p]);
    }
    auto rc = platform.Spawn(argv, SpawnOptions{"", true});
    // Zip failing to start and zip ending with an error are treated alike, before the bundle's
    // size is asked for.
    if (!rc.ok() || *rc != 0) throw std::runtime_error("zip failed for " + bundle);
    facts.bundleBytes += fs::file_size(bundle);
  }
  // Writes the facts again, now with the bundle counts that were not known when the packets were
  // written.
  WriteFacts(facts, root);
  return facts.bundles;
}

// Builds every conference in memory and writes three files for each at the end. The changed seed
// gives it a stream of its own, apart from the packets. The directory needs its closing slash, as
// the file names are appended directly.
uint64_t WriteLocalBase(int messages, int areas, uint64_t seed, const std::string& dir) {
  fs::create_directories(dir);
  Random r(seed ^ 0x5CA11ED5CA11ED5ull);
  struct Conference {
    std::string ptr, dat, idx;
    int32_t number = 0;
  };
  std::vector<Conference> conferences(static_cast<size_t>(areas));
  auto append = [](std::string& to, const auto& bytes) {
    to.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  auto add = [&](Conference& c, int conference, PointerRecord record, const std::string& text) {
    // The data so far is whole blocks, so its length gives the number of the next one. That number
    // is kept in 16 bits, so a conference must stay within 65,536 blocks.
    const auto first = static_cast<uint16_t>(c.dat.size() / kBlockSize);
    uint16_t blocks = 0;
    // Testing for zero blocks gives even an empty text one block. A text one byte longer than two
    // blocks' worth takes three.
    for (size_t at = 0; at < text.size() || blocks == 0; at += kBlockText) {
      std::string_view piece = std::string_view(text).substr(std::min(at, text.size()), kBlockText);
      append(c.dat, EncodeBlock(piece, static_cast<uint8_t>(piece.size())));
      ++blocks;
    }
    // Raised before it is stored, so numbers start at 1 in each conference.
    ++c.number;
    record.SetU16(ptr::kFirstBlock, first);
    record.SetU16(ptr::kBlockCount, blocks);
    record.SetU16(ptr::kConference, static_cast<uint16_t>(conference));
    record.SetU32(ptr::kNumber, static_cast<uint32_t>(c.number));
    record.SetU32(ptr::kNumber2, static_cast<uint32_t>(c.number));
    append(c.ptr, record.Encode());
    // The index entry is derived from the record, so all fields must be set by now.
    append(c.idx, EncodeIndexEntry(IndexEntryFor(record)));
  };
  // Each conference gets a seed message first, so none is empty even with fewer messages than
  // areas. It takes number 1, and the drawn messages go on from 2.
  for (int a = 0; a < areas; ++a) {
    PointerRecord seedRecord;
    seedRecord.SetText(ptr::kDate, ptr::kDateWidth, "07-21-92 22:22:22");
    seedRecord.SetText(ptr::kFrom, ptr::kNameWidth, " Version 2.00 ");
    seedRecord.SetText(ptr::kTo, ptr::kNameWidth, "Joe Sysop");
    seedRecord.SetText(ptr::kSubject, ptr::kSubjectWidth, "Seed Message");
    seedRecord.SetByte(ptr::kSent, 1);
    seedRecord.SetByte(ptr::kSeed, 1);
    add(conferences[static_cast<size_t>(a)], a + 1, seedRecord, "\x01\x01\x01Seed Message\x01\x01\x01");
  }
  for (int i = 0; i < messages; ++i) {
    // Deals the messages out in turn: 10 messages over 4 areas give 3, 3, 2 and 2.
    const int a = i % areas;
    PointerRecord record;
    int64_t t = static_cast<int64_t>(i) * 41;
    record.SetText(ptr::kDate, ptr::kDateWidth,
                   Format("%02d-%02d-26 %02d:%02d:%02d", static_cast<int>(t / 86400 / 28 % 12) + 1,
                          static_cast<int>(t / 86400 % 28) + 1, static_cast<int>(t / 3600 % 24),
                          static_cast<int>(t / 60 % 60), static_cast<int>(t % 60)));
    record.SetText(ptr::kFrom, ptr::kNameWidth, Name(r));
    std::string to = r.Percent(70) ? "All" : Name(r);
    record.SetText(ptr::kTo, ptr::kNameWidth, to);
    record.SetText(ptr::kTo2, ptr::kNameWidth, to);
    record.SetText(ptr::kSubject, ptr::kSubjectWidth, (r.Percent(25) ? "Re: " : "") + Sentence(r, r.Between(1, 5)));
    record.SetByte(ptr::kNetmail, 1);
    // Lines in the local base end in \x01, where the packets use a carriage return.
    add(conferences[static_cast<size_t>(a)], a + 1, record, Body(r, BodySize(r), '\x01'));
  }
  uint64_t bytes = 0;
  for (int a = 0; a < areas; ++a) {
    const Conference& c = conferences[static_cast<size_t>(a)];
    for (auto [which, data] : {std::pair{"PTR", &c.ptr}, std::pair{"DAT", &c.dat}, std::pair{"IDX", &c.idx}}) {
      std::string path = dir + Format("TWMSG%2.2d.%s", a + 1, which);
      std::ofstream out(path, std::ios::binary);
      out.write(data->data(), static_cast<std::streamsize>(data->size()));
      if (!out) throw std::runtime_error("cannot write " + path);
    }
    // The returned size covers the records and the texts but not the index.
    bytes += c.ptr.size() + c.dat.size();
  }
  return bytes;
}

// Reads back what WriteFacts wrote, as pairs of a key and a value. A key it does not know is
// skipped along with its number.
CorpusFacts ReadFacts(const std::string& dir) {
  CorpusFacts f;
  std::ifstream in(dir + "corpus.txt");
  if (!in) throw std::runtime_error("no " + dir + "corpus.txt");
  std::string key;
  while (in >> key) {
    if (key == "area") {
      size_t a = 0;
      int count = 0;
      in >> a >> count;
      // Areas are numbered from 1 in the file. A number outside the count given by the areas line
      // is passed over, so nothing is written beyond the vector.
      if (a >= 1 && a <= f.perArea.size()) f.perArea[a - 1] = count;
      continue;
    }
    uint64_t value = 0;
    in >> value;
    if (key == "messages") f.messages = static_cast<int>(value);
    else if (key == "echomail") f.echomail = static_cast<int>(value);
    else if (key == "duplicates") f.duplicates = static_cast<int>(value);
    else if (key == "netmail") f.netmail = static_cast<int>(value);
    else if (key == "packets") f.packets = static_cast<int>(value);
    else if (key == "bundles") f.bundles = static_cast<int>(value);
    else if (key == "packet_bytes") f.packetBytes = value;
    else if (key == "bundle_bytes") f.bundleBytes = value;
    else if (key == "areas") f.perArea.assign(static_cast<size_t>(value), 0);
  }
  // Unlike corpus.txt, a missing sizes.txt raises no error and leaves the list of sizes empty.
  std::ifstream sizes(dir + "sizes.txt");
  uint32_t s = 0;
  while (sizes >> s) f.messageSizes.push_back(s);
  return f;
}

}  // namespace tw::bench
