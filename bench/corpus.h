#pragma once
// The benchmark's mail, made the same way from the same seed every time:
//   - inbound packets: echomail of many areas from two hubs, with bodies of
//     realistic sizes, MSGID, tear, origin, SEEN-BY and PATH lines, a few
//     percent duplicates and some netmail, a few hundred messages a packet;
//     optionally the same packets in ZIP bundles;
//   - a message base of locally written messages waiting to be exported.
// The numbers a run must reproduce (what each area receives) are written
// beside the mail in corpus.txt.

#include <cstdint>
#include <string>
#include <vector>

namespace tw::bench {

// Deterministic pseudo-random numbers (splitmix64): the same seed gives the
// same corpus with every compiler and library.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number from lo to hi, both included.
  int Between(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  // True with probability percent / 100.
  bool Percent(double percent) { return static_cast<double>(Next() % 1000000) < percent * 10000.0; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Next() % items.size()];
  }

 private:
  uint64_t state_;
};

// How the areas follow one another inside a packet.
enum class AreaOrder {
  kRuns,       // runs of one area (as a hub's scan writes them), mean length about 25
  kAlternate,  // area by area, message by message: 1, 2, ..., K, 1, 2, ...
};

struct CorpusOptions {
  int messages = 50000;  // N: messages in the packets, duplicates and netmail included
  int areas = 20;        // K: echomail areas
  uint64_t seed = 1;
  AreaOrder order = AreaOrder::kRuns;
  double duplicatePercent = 3.0;
  // At most this many duplicates in all: they all go into the one
  // DUPLICATES conference, which must hold them within the 65536 blocks its
  // records address (a large N has 3 % only up to this).
  int maxDuplicates = 2600;
  double netmailPercent = 2.0;
  int maxNetmail = 2600;  // the same for the one netmail conference
  int packetMin = 200;  // messages per packet
  int packetMax = 400;
  // When splitMax > 0, every packet of packetMin to packetMax messages is
  // written as packets of splitMin to splitMax messages instead, from the
  // same hub. The split draws from a random stream of its own, so the
  // messages, their order and the facts are those of the unsplit corpus.
  // Only a packet with fewer than splitMin messages to give (the corpus's
  // last, cut short by N) is written as one smaller packet.
  int splitMin = 0;
  int splitMax = 0;
  int packetsPerBundle = 4;
};

// The addresses of the system that tosses (1:2/4) and of its two hubs.
inline constexpr const char* kOwnAddress = "1:2/4";
inline constexpr const char* kHubAddress[2] = {"1:2/3", "1:2/5"};

// "BENCH.ECHO01" and on, area 1 first.
std::string AreaTag(int area);

// What a corpus holds, and what a tosser must make of it.
struct CorpusFacts {
  int messages = 0;
  int echomail = 0;  // new echomail, duplicates not counted
  int duplicates = 0;
  int netmail = 0;
  int packets = 0;
  int bundles = 0;
  uint64_t packetBytes = 0;  // all packets together
  uint64_t bundleBytes = 0;
  std::vector<int> perArea;  // new echomail of area 1..K at [0..K-1]
  // The size of every packed message, in packet order: the write sizes
  // of a tosser that writes a message with one call.
  std::vector<uint32_t> messageSizes;
};

// Writes the packets of options into dir/pkt/ (names 00000001.pkt and on)
// and the facts into dir/corpus.txt. Returns the facts. Throws
// std::runtime_error when a file cannot be written.
CorpusFacts WritePacketCorpus(const CorpusOptions& options, const std::string& dir);

// Packs the packets of dir/pkt/ into ZIP bundles in dir/zip/ (names
// 00000001.mo0 and on, packetsPerBundle packets each) with the zip
// program. Returns the number of bundles and adds their bytes to facts.
int WriteBundles(const CorpusOptions& options, const std::string& dir, CorpusFacts& facts);

// The message base of a board on which messages messages were written in
// areas conferences (1..areas), round robin, none exported yet: each
// conference starts with a seed record, then the messages with the
// netmail flag set and the sent flag clear. Files go to dir as
// TWMSGnn.PTR, .DAT and .IDX. Returns the bytes of the pointer and data
// files together.
uint64_t WriteLocalBase(int messages, int areas, uint64_t seed, const std::string& dir);

// The bytes that one message base conference may hold: the data file's
// blocks are numbered in 16 bits.
inline constexpr uint64_t kConferenceDataLimit = 65536ull * 128;

// Areas enough that no conference passes kConferenceDataLimit (with room to
// spare) when messages messages are spread over them: at least wanted.
int AreasFor(int messages, int wanted);

// Reads dir/corpus.txt back.
CorpusFacts ReadFacts(const std::string& dir);

}  // namespace tw::bench
