// bench_runner: the suite's benchmark (make bench).
//
// Makes the corpora with corpus_gen, then times whole processes over
// fresh systems, each run repeated and its median taken (the repetitions
// go round: every round runs each row once, so that a machine's drift
// weighs on the rows of one benchmark alike):
//   - twtoss tossing the packets (and once the same packets in ZIP
//     bundles, once a corpus whose areas alternate message by message,
//     and once the same messages in small packets of 5 to 20 messages, as
//     hubs send them) into a message base of K areas;
//   - twscan exporting N local messages of K areas to two hubs, as plain
//     packets and once as ZIP bundles;
//   - crashmail tossing the same packets into *.MSG and into JAM areas
//     (the small packets and 5N into JAM too), with its duplicate check on;
//   - the disk's floor: the same bytes read once and written once to a new
//     file, with one final sync; and the floor of the base's append rule:
//     the same bytes appended message by message to three files under the
//     three locks every append takes;
//   - twtoss, twscan and the floor again at N/5 and 5N.
// Prints a table, then one line of JSON with every figure. Exits 1 when a
// run failed or a toss did not store exactly what the corpus holds.
//
//   bench_runner [--n N] [--k K] [--reps R] [--seed S] [--out DIR] [--bin DIR]
//                [--no-scale] [--no-crashmail] [--only KEY,KEY...] [--wrap "PROFILER ARGS"]
// --only runs only the runs of those JSON keys (toss, scan_zip, ...);
// --wrap starts every measured program behind a profiler, for instance
// --wrap "perf record -g -o /tmp/toss.data" (its figures then include the
// profiler's cost). The scratch systems of the last runs stay in OUT/sys/.
//   bench_runner --floor LIST OUTPUT SIZES   (one floor run; used by the above)
//   bench_runner --floor-append LIST DIR/ SIZES   (one run of the append rule's floor)

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/process_meter.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/msgbase/pointer_record.h"
#include "common/packet/packet_reader.h"
#include "common/platform/posix_platform.h"
#include "common/text/format.h"

namespace tw::bench {
namespace {

namespace fs = std::filesystem;

struct Options {
  int n = 50000;
  int k = 20;
  int reps = 3;
  uint64_t seed = 1;
  std::string out = "bench/out/";
  std::string bin;
  bool scale = true;
  bool crashmail = true;
  std::vector<std::string> only;  // run only these keys (all when empty)
  std::vector<std::string> wrap;  // put before each measured program: a profiler
};

// The program's command line, behind the profiler of --wrap when one is given.
std::vector<std::string> Command(const Options& o, std::vector<std::string> argv) {
  std::vector<std::string> all = o.wrap;
  all.insert(all.end(), argv.begin(), argv.end());
  return all;
}

std::vector<std::string> Words(const std::string& text, char separator) {
  std::vector<std::string> words;
  std::string word;
  std::istringstream in(text);
  while (std::getline(in, word, separator)) {
    if (!word.empty()) words.push_back(word);
  }
  return words;
}

// One line of the table.
struct Row {
  std::string key;    // the JSON prefix: "toss", "crashmail_jam", ...
  std::string label;  // the table's words
  int messages = 0;
  int areas = 0;
  uint64_t bytes = 0;  // what the run moves, for MB/s
  std::vector<double> seconds;
  uint64_t rss = 0;  // the highest of the repetitions
  bool ok = true;
  std::string problem;
  int stored = -1;    // messages found in the areas afterwards
  int expected = -1;  // messages the corpus puts there
  double median() const {
    if (seconds.empty()) return 0;
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
  double perSecond() const { return median() > 0 ? messages / median() : 0; }
  double mbPerSecond() const { return median() > 0 ? static_cast<double>(bytes) / 1e6 / median() : 0; }
};

std::string Abs(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }
std::string Dir(const std::string& path) {
  std::string p = Abs(path);
  return p.back() == '/' ? p : p + "/";
}

void Fail(Row& row, const std::string& problem) {
  row.ok = false;
  if (row.problem.empty()) row.problem = problem;
  std::fprintf(stderr, "bench: %s: %s\n", row.label.c_str(), problem.c_str());
}

// Runs corpus_gen unless dir already holds what it would write.
// A corpus made by an earlier corpus_gen than this one is made again: the
// marker names the generator's version (2: duplicates and netmail capped
// so that the DUPLICATES and netmail conferences hold them).
constexpr const char* kCorpusVersion = ".v2";

void Generate(const Options& o, const std::string& dir, const std::vector<std::string>& args, std::string done) {
  done += kCorpusVersion;
  if (fs::exists(dir + done)) return;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> argv = {o.bin + "corpus_gen", "--out", dir, "--seed", std::to_string(o.seed)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::fprintf(stderr, "bench: making %s\n", dir.c_str());
  Measured m = RunMeasured(argv, "", dir + "corpus_gen.out");
  if (m.exitCode != 0) throw std::runtime_error("corpus_gen failed, see " + dir + "corpus_gen.out");
  std::ofstream(dir + done) << "done\n";
}

struct Corpus {
  std::string dir;
  CorpusFacts facts;
  int areas = 0;
};

// The small packets' sizes in messages: what hubs send a few times an hour.
constexpr int kSmallPacketMin = 5;
constexpr int kSmallPacketMax = 20;

// How a corpus's messages follow one another and are packed.
enum class Shape {
  kRuns,       // areas in runs, 200 to 400 messages a packet
  kAlternate,  // areas alternating message by message
  kSmall,      // the messages of kRuns in packets of 5 to 20
};

// The packets keep K areas while every conference stays within the
// 65536 blocks its records can address (the tosser refuses a message that
// does not fit); a larger corpus, as 5N gives, spreads over as many more
// areas as it needs, as a system of that size would.
Corpus PacketCorpus(const Options& o, int n, Shape shape, bool zip) {
  Corpus c;
  c.areas = AreasFor(n, o.k);
  const char* name = shape == Shape::kAlternate ? "alt" : shape == Shape::kSmall ? "small" : "runs";
  c.dir = Dir(o.out + Format("corpus-%s-n%d-k%d-s%llu", name, n, c.areas, static_cast<unsigned long long>(o.seed)));
  std::vector<std::string> args = {"--n", std::to_string(n), "--k", std::to_string(c.areas), "--order",
                                   shape == Shape::kAlternate ? "alternate" : "runs"};
  if (shape == Shape::kSmall) {
    args.push_back("--split");
    args.push_back(Format("%d-%d", kSmallPacketMin, kSmallPacketMax));
  }
  if (zip) args.push_back("--zip");
  Generate(o, c.dir, args, zip ? "done-zip" : "done");
  c.facts = ReadFacts(c.dir);
  return c;
}

std::string LocalBase(const Options& o, int n, int areas) {
  std::string dir = Dir(o.out + Format("local-n%d-k%d-s%llu", n, areas, static_cast<unsigned long long>(o.seed)));
  Generate(o, dir, {"--local", "--n", std::to_string(n), "--k", std::to_string(areas)}, "done");
  return dir;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void LinkAll(const std::string& from, const std::string& to) {
  for (const std::string& f : FilesIn(from)) fs::create_hard_link(f, to + fs::path(f).filename().string());
}

void Fresh(const std::string& dir, const std::vector<std::string>& subdirs) {
  fs::remove_all(dir);
  for (const std::string& s : subdirs) fs::create_directories(dir + s);
}

// ---- twtoss -----------------------------------------------------------

// Conferences: the echo areas 1..areas, then netmail, BADMSG, DUPLICATES.
std::string TossConfig(int areas) {
  std::string cfg = "VERSION 4.0\n"
                    "Primary 1:2/4\n"
                    "Sysop Joe Sysop\n"
                    "Tarnwick ../base/\n"
                    "Inbound ../in/\n"
                    "Netmail ../net/\n"
                    "Outbound ../out/\n"
                    "LOGFILE ../toss.log\n"
                    "HUB HUB1 1:2/3 N F 1:2/4\n"
                    "HUB HUB2 1:2/5 N F 1:2/4\n";
  cfg += Format("Area 3 %d %d 1:2/4.0\n", areas + 1, areas + 1);
  for (int a = 1; a <= areas; ++a) cfg += Format("Area 2 %d %d %s HUB%d\n", a, a, AreaTag(a).c_str(), a % 2 + 1);
  cfg += Format("Area 3 %d %d BADMSG\n", areas + 2, areas + 2);
  cfg += Format("Area 2 %d %d DUPLICATES\n", areas + 3, areas + 3);
  return cfg;
}

// The messages tossed into a conference: its records after the seed,
// less the parts that continue a long message (their text starts with
// the continuation line). One writer appended them all, so each text
// starts where the one before ended; that is where it is read (the
// record's own block number is 16 bits wide and wraps in a conference
// of more than 8 MB, as the duplicates area of a large corpus may be).
int MessagesIn(const std::string& messageDir, int conference) {
  std::ifstream ptr(BaseFileName(messageDir, conference, BaseFile::kPtr), std::ios::binary);
  std::ifstream dat(BaseFileName(messageDir, conference, BaseFile::kDat), std::ios::binary);
  if (!ptr || !dat) return -1;
  static const std::string kContinued = "\x01... Continued from previous message";
  std::array<uint8_t, kPointerRecordSize> bytes;
  int messages = 0;
  bool seed = true;
  uint64_t block = 0;
  while (ptr.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
    PointerRecord record = PointerRecord::Decode(bytes);
    if (seed) {
      seed = false;
      block = record.firstBlock() + record.blockCount();
      continue;
    }
    std::string text(kBlockSize, '\0');
    dat.seekg(static_cast<std::streamoff>(block * kBlockSize));
    dat.read(text.data(), kBlockSize);
    if (text.compare(1, kContinued.size(), kContinued) != 0) ++messages;
    block += record.blockCount();
  }
  return messages;
}

void RunToss(const Options& o, Row& row, const Corpus& c, bool zip) {
  const std::string sys = Dir(o.out + "sys/toss");
  row.messages = c.facts.messages;
  row.areas = c.areas;
  row.bytes = c.facts.packetBytes;
  row.expected = c.facts.messages;
  PosixPlatform platform;
  for (int rep = 0; rep < o.reps && row.ok; ++rep) {
    Fresh(sys, {"work", "in", "base", "net", "out"});
    std::ofstream(sys + "work/twts.cfg") << TossConfig(c.areas);
    Runtime rt(platform, "TTOS");
    rt.cfg.messageDir = sys + "base/";
    rt.cfg.sysopName = "Joe Sysop";
    for (int conference = 1; conference <= c.areas + 3; ++conference) {
      if (CreateSeedBase(rt, conference) != 0) throw std::runtime_error("cannot seed " + sys);
      std::ofstream(BaseFileName(rt.cfg.messageDir, conference, BaseFile::kIdx));
    }
    LinkAll(c.dir + (zip ? "zip/" : "pkt/"), sys + "in/");
    SyncDisks();
    Measured m = RunMeasured(Command(o, {o.bin + "twtoss"}), sys + "work");
    row.seconds.push_back(m.seconds);
    row.rss = std::max(row.rss, m.peakRssBytes);
    if (m.exitCode != 0) Fail(row, Format("twtoss ended with exit code %d", m.exitCode));
    // Every message where the corpus says it belongs, nothing left inbound.
    int stored = 0;
    bool exact = true;
    auto count = [&](int conference, int want) {
      int got = MessagesIn(rt.cfg.messageDir, conference);
      stored += got;
      if (got != want) exact = false;
    };
    for (int a = 1; a <= c.areas; ++a) count(a, c.facts.perArea[static_cast<size_t>(a - 1)]);
    count(c.areas + 1, c.facts.netmail);
    count(c.areas + 2, 0);
    count(c.areas + 3, c.facts.duplicates);
    row.stored = stored;
    if (!exact) Fail(row, Format("stored %d messages, not as the corpus has them (%d echomail, %d duplicates, %d netmail); see %stoss.log",
                                 stored, c.facts.echomail, c.facts.duplicates, c.facts.netmail, sys.c_str()));
    if (!FilesIn(sys + "in/").empty()) Fail(row, "files left in the inbound directory");
  }
}

// ---- twscan -----------------------------------------------------------

std::string ScanConfig(int areas, char arcType) {
  std::string cfg = "VERSION 4.0\n"
                    "Primary 1:2/4\n"
                    "Sysop Joe Sysop\n"
                    "Tarnwick ../base/\n"
                    "Netmail ../net/\n"
                    "Outbound ../out/\n"
                    "LOGFILE ../scan.log\n"
                    "MAILER BinkleyTerm\n"
                    "Origin 0 The Benchmark Board\n";
  cfg += Format("HUB HUB1 1:2/3 %c F 1:2/4\nHUB HUB2 1:2/5 %c F 1:2/4\n", arcType, arcType);
  for (int a = 1; a <= areas; ++a) cfg += Format("Area 2 %d %d %s HUB%d\n", a, a, AreaTag(a).c_str(), a % 2 + 1);
  return cfg;
}

int SentCount(const std::string& ptrPath) {
  std::ifstream in(ptrPath, std::ios::binary);
  std::vector<char> record(kPointerRecordSize);
  int sent = 0;
  while (in.read(record.data(), static_cast<std::streamsize>(record.size()))) sent += record[ptr::kSent] != 0;
  return sent;
}

void RunScan(const Options& o, Row& row, int n, int areas, const std::string& base, bool zip) {
  const std::string sys = Dir(o.out + "sys/scan");
  row.messages = n;
  row.areas = areas;
  row.expected = n;
  row.bytes = 0;
  for (const std::string& f : FilesIn(base)) {
    if (f.ends_with(".PTR") || f.ends_with(".DAT")) row.bytes += fs::file_size(f);
  }
  for (int rep = 0; rep < o.reps && row.ok; ++rep) {
    Fresh(sys, {"work", "base", "net", "out"});
    std::ofstream(sys + "work/twts.cfg") << ScanConfig(areas, zip ? 'Z' : 'N');
    // The scanner only reads the data files; it marks records sent in place.
    for (const std::string& f : FilesIn(base)) {
      std::string to = sys + "base/" + fs::path(f).filename().string();
      if (f.ends_with(".PTR")) fs::copy_file(f, to);
      else if (f.ends_with(".DAT") || f.ends_with(".IDX")) fs::create_hard_link(f, to);
    }
    SyncDisks();
    Measured m = RunMeasured(Command(o, {o.bin + "twscan"}), sys + "work");
    row.seconds.push_back(m.seconds);
    row.rss = std::max(row.rss, m.peakRssBytes);
    if (m.exitCode != 0) Fail(row, Format("twscan ended with exit code %d", m.exitCode));
    int sent = 0;
    for (int a = 1; a <= areas; ++a) sent += SentCount(BaseFileName(sys + "base/", a, BaseFile::kPtr)) - 1;
    row.stored = sent;
    if (sent != n) Fail(row, Format("%d of %d messages marked sent; see %sscan.log", sent, n, sys.c_str()));
    if (FilesIn(sys + "out/").empty()) Fail(row, "nothing in the outbound directory");
  }
}

// ---- crashmail --------------------------------------------------------

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The other tosser's configuration, in the words of its example file:
// the two hubs as nodes, every area exported to both, and CHECKSEENBY, so
// that nothing is sent on (the messages carry both hubs in their SEEN-BY
// lines) and it does what twtoss does; duplicates into BAD, as many open
// JAM bases as there are areas.
std::string CrashmailConfig(const std::string& sys, int areas, const std::string& format) {
  auto q = [](const std::string& s) { return "\"" + s + "\""; };
  std::string ext = format == "JAM" ? "jam/" : "msg/";
  std::string cfg = "SYSOP \"Joe Sysop\"\n"
                    "LOGFILE " + q(sys + "crashmail.log") + "\n"
                    "LOGLEVEL 3\n" +
                    Format("DUPEFILE %s %d\n", q(sys + "dupes").c_str(), 2000 * areas) +
                    "DUPEMODE BAD\n"
                    "DEFAULTZONE 1\n"
                    "INBOUND " + q(sys + "in") + "\n"
                    "OUTBOUND " + q(sys + "out") + "\n"
                    "TEMPDIR " + q(sys + "tmp") + "\n"
                    "CREATEPKTDIR " + q(sys + "pkt") + "\n"
                    "PACKETDIR " + q(sys + "out") + "\n"
                    "STATSFILE " + q(sys + "stats") + "\n"
                    "NOROUTE\n"
                    "CHECKSEENBY\n" +
                    Format("JAM_MAXOPEN %d\n", areas + 2) +
                    "PACKER \"ZIP\" \"zip -j %a %f\" \"unzip -j %a\" \"PK\"\n"
                    "AKA 1:2/4.0\n"
                    "NODE 1:2/3.0 \"ZIP\" \"\"\n"
                    "NODE 1:2/5.0 \"ZIP\" \"\"\n";
  cfg += "NETMAIL \"NETMAIL\" 1:2/4.0 " + format + " " + q(sys + ext + "netmail") + "\n";
  cfg += "AREA \"BAD\" 1:2/4.0 " + format + " " + q(sys + ext + "bad") + "\n";
  for (int a = 1; a <= areas; ++a) {
    cfg += "AREA " + q(AreaTag(a)) + " 1:2/4.0 " + format + " " + q(sys + ext + Lower(AreaTag(a))) + "\n";
    cfg += "EXPORT 1:2/3.0 1:2/5.0\n";
  }
  return cfg;
}

// Messages in an area: *.msg files, or JAM index entries (8 bytes each).
int CrashmailCount(const std::string& path, const std::string& format) {
  if (format == "JAM") {
    std::error_code ec;
    auto size = fs::file_size(path + ".jdx", ec);
    return ec ? 0 : static_cast<int>(size / 8);
  }
  int count = 0;
  for (const std::string& f : FilesIn(path)) count += f.ends_with(".msg");
  return count;
}

void RunCrashmail(const Options& o, Row& row, const Corpus& c, const std::string& format, const std::string& program) {
  const std::string sys = Dir(o.out + "sys/crashmail");
  row.messages = c.facts.messages;
  row.areas = c.areas;
  row.bytes = c.facts.packetBytes;
  row.expected = c.facts.messages;
  const std::string ext = format == "JAM" ? "jam/" : "msg/";
  for (int rep = 0; rep < o.reps && row.ok; ++rep) {
    Fresh(sys, {"in", "out", "tmp", "pkt", ext});
    if (format == "MSG") {
      for (const char* d : {"netmail", "bad"}) fs::create_directories(sys + ext + d);
      for (int a = 1; a <= c.areas; ++a) fs::create_directories(sys + ext + Lower(AreaTag(a)));
    }
    std::ofstream(sys + "crashmail.prefs") << CrashmailConfig(sys, c.areas, format);
    LinkAll(c.dir + "pkt/", sys + "in/");
    SyncDisks();
    Measured m = RunMeasured(Command(o, {program, "SETTINGS", sys + "crashmail.prefs", "TOSS"}), sys,
                             sys + "crashmail.out");
    row.seconds.push_back(m.seconds);
    row.rss = std::max(row.rss, m.peakRssBytes);
    if (m.exitCode != 0) Fail(row, Format("crashmail ended with exit code %d; see %scrashmail.log", m.exitCode, sys.c_str()));
    int stored = CrashmailCount(sys + ext + "netmail", format) + CrashmailCount(sys + ext + "bad", format);
    for (int a = 1; a <= c.areas; ++a) stored += CrashmailCount(sys + ext + Lower(AreaTag(a)), format);
    row.stored = stored;
    if (!FilesIn(sys + "in/").empty()) Fail(row, "crashmail left packets in its inbound directory");
    if (!FilesIn(sys + "out/").empty()) Fail(row, "crashmail sent mail on to the hubs; see " + sys + "out/");
  }
}

// ---- the floor ----------------------------------------------------------

// Times one floor run over the files; append runs FloorAppend instead of
// Floor.
void RunFloor(const Options& o, Row& row, const std::vector<std::string>& files, const std::string& sizesFile,
              int messages, bool append = false) {
  const std::string sys = Dir(o.out + "sys/floor");
  row.messages = messages;
  row.bytes = 0;
  for (const std::string& f : files) row.bytes += fs::file_size(f);
  for (int rep = 0; rep < o.reps && row.ok; ++rep) {
    Fresh(sys, {"", "base"});
    {
      std::ofstream list(sys + "files.txt");
      for (const std::string& f : files) list << f << "\n";
    }
    SyncDisks();
    const std::string output = append ? sys + "base/" : sys + "written";
    Measured m = RunMeasured(
        {o.bin + "bench_runner", append ? "--floor-append" : "--floor", sys + "files.txt", output, sizesFile}, sys);
    row.seconds.push_back(m.seconds);
    row.rss = std::max(row.rss, m.peakRssBytes);
    if (m.exitCode != 0) Fail(row, Format("the floor run ended with exit code %d", m.exitCode));
    std::error_code ec;
    if (append ? fs::file_size(output + "dat", ec) < row.bytes : fs::file_size(output, ec) != row.bytes) {
      Fail(row, "the floor run wrote another number of bytes");
    }
  }
}

// Every file of the list read once in the pieces a packet reader takes
// (kPacketBufferSize bytes), and the bytes handed on to piece in the
// pieces a writer of one message per call gives (the message sizes, taken
// in turn). False when a read or a piece failed.
bool ReadInPieces(Platform& platform, const std::string& listFile, const std::string& sizesFile,
                  const std::function<bool(std::span<const uint8_t>)>& piece) {
  std::vector<uint32_t> sizes;
  {
    std::ifstream in(sizesFile);
    uint32_t s = 0;
    while (in >> s) sizes.push_back(std::max<uint32_t>(s, 1));
  }
  if (sizes.empty()) sizes.push_back(2048);
  std::vector<uint8_t> pending;
  size_t next = 0;
  std::vector<uint8_t> block(kPacketBufferSize);
  auto drain = [&](bool all) -> bool {
    size_t at = 0;
    while (pending.size() - at >= sizes[next] || (all && at < pending.size())) {
      size_t n = std::min<size_t>(sizes[next], pending.size() - at);
      if (!piece(std::span<const uint8_t>(pending.data() + at, n))) return false;
      at += n;
      next = (next + 1) % sizes.size();
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  };
  std::ifstream list(listFile);
  std::string path;
  while (std::getline(list, path)) {
    auto in = platform.Open(path, OpenMode::kRead);
    if (!in.ok()) return false;
    uint64_t offset = 0;
    for (;;) {
      auto got = platform.ReadAt(*in, offset, block);
      if (!got.ok()) return false;
      if (*got == 0) break;
      offset += *got;
      pending.insert(pending.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*got));
      if (pending.size() >= 64 * 1024 && !drain(false)) return false;
    }
  }
  return drain(true);
}

// The floor itself: the packets read in pieces (ReadInPieces), each piece
// written once to output, then one sync.
int Floor(const std::string& listFile, const std::string& output, const std::string& sizesFile) {
  PosixPlatform platform;
  auto out = platform.Open(output, OpenMode::kCreate);
  if (!out.ok()) return 1;
  if (!ReadInPieces(platform, listFile, sizesFile,
                    [&](std::span<const uint8_t> bytes) { return platform.Write(*out, bytes).ok(); })) {
    return 1;
  }
  return platform.Sync(*out).ok() ? 0 : 1;
}

// The floor of the base's append rule: the packets read in pieces as the
// floor reads them, each piece appended to a conference of three files in
// the directory output the way every message is: the three ends locked
// (32767 bytes each, the pointer file's from its last record), their ends
// looked at, the last record read, the piece written as whole blocks, a
// record and an index entry written, the three ranges unlocked. Then the
// three files are synced. Nothing is converted, checked or noted: what
// this takes is what the rule itself costs on this machine.
int FloorAppend(const std::string& listFile, const std::string& output, const std::string& sizesFile) {
  PosixPlatform platform;
  constexpr uint32_t kRange = 32767;
  std::array<File, 3> files;  // pointer, data, index file
  const char* names[] = {"ptr", "dat", "idx"};
  for (size_t i = 0; i < files.size(); ++i) {
    auto opened = platform.Open(output + names[i], OpenMode::kCreate);
    if (!opened.ok()) return 1;
    files[i] = std::move(*opened);
  }
  File& ptr = files[0];
  File& dat = files[1];
  File& idx = files[2];
  std::array<uint8_t, kPointerRecordSize> record{};
  if (!platform.WriteAt(ptr, 0, record).ok()) return 1;
  std::array<uint64_t, 3> ends = {kPointerRecordSize, 0, 0};
  std::vector<uint8_t> blocks;
  const std::array<uint8_t, kIndexEntrySize> entry{};
  auto append = [&](std::span<const uint8_t> bytes) -> bool {
    const std::array<uint64_t, 3> from = {ends[0] - kPointerRecordSize, ends[1], ends[2]};
    for (size_t i = 0; i < files.size(); ++i) {
      if (!platform.LockRange(files[i], static_cast<uint32_t>(from[i]), kRange).ok()) return false;
    }
    for (size_t i = 0; i < files.size(); ++i) {
      auto end = platform.End(files[i]);
      if (!end.ok() || *end != ends[i]) return false;
    }
    auto got = platform.ReadAt(ptr, from[0], record);
    if (!got.ok() || *got != record.size()) return false;
    blocks.assign(bytes.begin(), bytes.end());
    blocks.resize((bytes.size() + kBlockSize - 1) / kBlockSize * kBlockSize, '$');
    if (!platform.WriteAt(dat, ends[1], blocks).ok() || !platform.WriteAt(ptr, ends[0], record).ok() ||
        !platform.WriteAt(idx, ends[2], entry).ok()) {
      return false;
    }
    ends = {ends[0] + kPointerRecordSize, ends[1] + blocks.size(), ends[2] + kIndexEntrySize};
    for (size_t i = 0; i < files.size(); ++i) {
      if (!platform.UnlockRange(files[i], static_cast<uint32_t>(from[i]), kRange).ok()) return false;
    }
    return true;
  };
  if (!ReadInPieces(platform, listFile, sizesFile, append)) return 1;
  for (File& f : files) {
    if (!platform.Sync(f).ok()) return 1;
  }
  return 0;
}

// ---- the report ---------------------------------------------------------

std::string Megabytes(uint64_t bytes) { return Format("%.1f", static_cast<double>(bytes) / 1e6); }

void PrintTable(const std::vector<Row>& rows, const Options& o) {
  std::printf("\nBenchmark: N = %d messages, K = %d areas, median of %d runs, seed %llu\n\n", o.n, o.k, o.reps,
              static_cast<unsigned long long>(o.seed));
  std::printf("%-44s %8s %5s %8s %9s %10s %8s %9s\n", "run", "messages", "areas", "MB", "seconds", "msgs/s",
              "MB/s", "peak RSS");
  for (const Row& r : rows) {
    std::string rss = Format("%.1f MB", static_cast<double>(r.rss) / (1024.0 * 1024.0));
    std::printf("%-44s %8d %5d %8s %9.3f %10.0f %8.1f %9s%s\n", r.label.c_str(), r.messages, r.areas,
                Megabytes(r.bytes).c_str(), r.median(), r.perSecond(), r.mbPerSecond(), rss.c_str(),
                r.ok ? "" : "  FAILED");
  }
  std::printf("\n");
}

std::string Json(const std::vector<Row>& rows, const Options& o, const std::map<std::string, std::optional<double>>& ratios) {
  std::ostringstream j;
  j << "{\"n\":" << o.n << ",\"k\":" << o.k << ",\"reps\":" << o.reps << ",\"seed\":" << o.seed;
  auto number = [](double v) { return Format("%.6g", v); };
  for (const Row& r : rows) {
    const std::string& p = r.key;
    j << ",\"" << p << "_messages\":" << r.messages << ",\"" << p << "_areas\":" << r.areas << ",\"" << p
      << "_bytes\":" << r.bytes << ",\"" << p << "_seconds\":" << number(r.median()) << ",\"" << p
      << "_msgs_per_s\":" << number(r.perSecond()) << ",\"" << p << "_mb_per_s\":" << number(r.mbPerSecond())
      << ",\"" << p << "_rss_bytes\":" << r.rss << ",\"" << p << "_ok\":" << (r.ok ? "true" : "false");
    j << ",\"" << p << "_runs\":[";
    for (size_t i = 0; i < r.seconds.size(); ++i) j << (i ? "," : "") << number(r.seconds[i]);
    j << "]";
    if (r.stored >= 0) j << ",\"" << p << "_stored\":" << r.stored << ",\"" << p << "_expected\":" << r.expected;
  }
  for (const auto& [name, value] : ratios) {
    j << ",\"" << name << "\":" << (value ? number(*value) : std::string("null"));
  }
  j << "}";
  return j.str();
}

int Run(Options o) {
  if (o.bin.empty()) o.bin = fs::path(fs::canonical("/proc/self/exe")).parent_path().string();
  o.bin = Dir(o.bin);
  o.out = Dir(o.out);
  fs::create_directories(o.out);
  std::string crashmail = o.crashmail ? FindOnPath("crashmail") : "";
  if (o.crashmail && crashmail.empty()) std::fprintf(stderr, "bench: crashmail not found, its runs are left out\n");

  // The rows are made first and run afterwards, round after round: each
  // round runs every row once, so that a machine that grows slower or
  // faster while the benchmark runs weighs on every row alike, and the
  // ratios compare runs made side by side. The fills run once per call.
  std::vector<Row> rows;
  std::vector<std::function<void(Row&)>> fills;
  std::map<std::string, size_t> at;
  Options once = o;
  once.reps = 1;
  auto add = [&](const std::string& key, const std::string& label, std::function<void(Row&)> fill) {
    if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), key) == o.only.end()) return;
    Row r;
    r.key = key;
    r.label = label;
    at[key] = rows.size();
    rows.push_back(r);
    fills.push_back(std::move(fill));
  };

  Corpus main = PacketCorpus(o, o.n, Shape::kRuns, true);
  Corpus alternate = PacketCorpus(o, o.n, Shape::kAlternate, false);
  Corpus small = PacketCorpus(o, o.n, Shape::kSmall, false);
  const std::string smallWords = Format("small packets (%d to %d)", kSmallPacketMin, kSmallPacketMax);
  const int scanAreas = AreasFor(o.n, o.k);
  std::string base = LocalBase(o, o.n, scanAreas);

  add("toss", "twtoss, packets", [&](Row& r) { RunToss(once, r, main, false); });
  add("toss_zip", "twtoss, ZIP bundles", [&](Row& r) { RunToss(once, r, main, true); });
  add("toss_alt", "twtoss, packets, areas alternating", [&](Row& r) { RunToss(once, r, alternate, false); });
  add("toss_small", "twtoss, " + smallWords, [&](Row& r) { RunToss(once, r, small, false); });
  if (!crashmail.empty()) {
    add("crashmail_msg", "crashmail, packets into *.MSG", [&](Row& r) { RunCrashmail(once, r, main, "MSG", crashmail); });
    add("crashmail_jam", "crashmail, packets into JAM", [&](Row& r) { RunCrashmail(once, r, main, "JAM", crashmail); });
    add("crashmail_jam_alt", "crashmail, into JAM, areas alternating",
        [&](Row& r) { RunCrashmail(once, r, alternate, "JAM", crashmail); });
    add("crashmail_jam_small", "crashmail, into JAM, " + smallWords,
        [&](Row& r) { RunCrashmail(once, r, small, "JAM", crashmail); });
  }
  add("floor", "floor: read and write the packets once", [&](Row& r) {
    RunFloor(once, r, FilesIn(main.dir + "pkt/"), main.dir + "sizes.txt", main.facts.messages);
  });
  add("floor_alt", "floor: the alternating packets", [&](Row& r) {
    RunFloor(once, r, FilesIn(alternate.dir + "pkt/"), alternate.dir + "sizes.txt", alternate.facts.messages);
  });
  add("floor_small", "floor: the small packets", [&](Row& r) {
    RunFloor(once, r, FilesIn(small.dir + "pkt/"), small.dir + "sizes.txt", small.facts.messages);
  });
  add("floor_append", "floor: appended under the base's locks", [&](Row& r) {
    RunFloor(once, r, FilesIn(main.dir + "pkt/"), main.dir + "sizes.txt", main.facts.messages, true);
  });
  add("floor_append_small", "floor: the small packets, appended", [&](Row& r) {
    RunFloor(once, r, FilesIn(small.dir + "pkt/"), small.dir + "sizes.txt", small.facts.messages, true);
  });
  add("scan", "twscan, plain packets", [&](Row& r) { RunScan(once, r, o.n, scanAreas, base, false); });
  add("scan_zip", "twscan, ZIP bundles", [&](Row& r) { RunScan(once, r, o.n, scanAreas, base, true); });
  auto baseFiles = [](const std::string& dir) {
    std::vector<std::string> files;
    for (const std::string& f : FilesIn(dir)) {
      if (f.ends_with(".PTR") || f.ends_with(".DAT")) files.push_back(f);
    }
    return files;
  };
  add("scan_floor", "floor: read and write the base once", [&](Row& r) {
    RunFloor(once, r, baseFiles(base), main.dir + "sizes.txt", o.n);
  });

  if (o.scale) {
    for (auto [suffix, n] : {std::pair{std::string("n5"), std::max(1, o.n / 5)}, std::pair{std::string("5n"), o.n * 5}}) {
      const std::string words = suffix == "n5" ? "N/5" : "5N";
      Corpus c = PacketCorpus(o, n, Shape::kRuns, false);
      const int areas = AreasFor(n, o.k);
      std::string b = LocalBase(o, n, areas);
      add("toss_" + suffix, "twtoss, packets, " + words, [&once, c](Row& r) { RunToss(once, r, c, false); });
      if (suffix == "5n" && !crashmail.empty()) {
        add("crashmail_jam_5n", "crashmail, packets into JAM, 5N",
            [&once, c, crashmail](Row& r) { RunCrashmail(once, r, c, "JAM", crashmail); });
      }
      add("floor_" + suffix, "floor, " + words, [&once, c](Row& r) {
        RunFloor(once, r, FilesIn(c.dir + "pkt/"), c.dir + "sizes.txt", c.facts.messages);
      });
      add("scan_" + suffix, "twscan, plain packets, " + words,
          [&once, n, areas, b](Row& r) { RunScan(once, r, n, areas, b, false); });
      add("scan_floor_" + suffix, "floor: the base, " + words,
          [&once, &baseFiles, b, c, n](Row& r) { RunFloor(once, r, baseFiles(b), c.dir + "sizes.txt", n); });
    }
  }

  for (int rep = 0; rep < o.reps; ++rep) {
    for (size_t i = 0; i < rows.size(); ++i) {
      Row& r = rows[i];
      if (!r.ok) continue;
      std::fprintf(stderr, "bench: %s (run %d of %d)\n", r.label.c_str(), rep + 1, o.reps);
      try {
        fills[i](r);
      } catch (const std::exception& e) {
        Fail(r, e.what());
      }
    }
  }

  auto get = [&](const std::string& key) -> const Row* {
    auto it = at.find(key);
    return it == at.end() || !rows[it->second].ok ? nullptr : &rows[it->second];
  };
  std::map<std::string, std::optional<double>> ratios;
  auto ratio = [&](const std::string& name, const std::string& a, const std::string& b, bool rate, double factor) {
    const Row* x = get(a);
    const Row* y = get(b);
    std::optional<double> v;
    if (x && y) {
      double top = rate ? x->perSecond() : x->median();
      double bottom = (rate ? y->perSecond() : y->median()) * factor;
      if (bottom > 0) v = top / bottom;
    }
    ratios[name] = v;
  };
  ratio("toss_vs_crashmail_jam", "toss", "crashmail_jam", true, 1);
  ratio("toss_vs_crashmail_msg", "toss", "crashmail_msg", true, 1);
  ratio("toss_alt_vs_crashmail_jam_alt", "toss_alt", "crashmail_jam_alt", true, 1);
  // The small packets against the other tosser and the floor on those same
  // packets, and against twtoss's own time for the same messages in big ones.
  ratio("toss_small_vs_crashmail_jam", "toss_small", "crashmail_jam_small", true, 1);
  ratio("toss_small_vs_floor", "toss_small", "floor_small", false, 1);
  ratio("toss_small_vs_toss", "toss_small", "toss", false, 1);
  ratio("toss_5n_vs_crashmail_jam_5n", "toss_5n", "crashmail_jam_5n", true, 1);
  ratio("toss_vs_floor", "toss", "floor", false, 1);
  // What the base's append rule alone costs against the floor, and twtoss
  // against that rule's own floor.
  ratio("floor_append_vs_floor", "floor_append", "floor", false, 1);
  ratio("toss_vs_floor_append", "toss", "floor_append", false, 1);
  ratio("toss_small_vs_floor_append_small", "toss_small", "floor_append_small", false, 1);
  ratio("toss_alt_vs_floor_alt", "toss_alt", "floor_alt", false, 1);
  ratio("scan_vs_floor", "scan", "scan_floor", false, 1);
  ratio("growth_5x", "toss_5n", "toss", false, 5);
  ratio("scan_growth_5x", "scan_5n", "scan", false, 5);
  ratio("floor_growth_5x", "floor_5n", "floor", false, 5);
  uint64_t maxRss = 0;
  for (const Row& r : rows) {
    const bool program = r.key.rfind("toss", 0) == 0 || r.key.rfind("scan", 0) == 0;
    if (program && r.key.find("floor") == std::string::npos) maxRss = std::max(maxRss, r.rss);
  }

  PrintTable(rows, o);
  std::printf("Ratios: ");
  bool first = true;
  for (const auto& [name, value] : ratios) {
    std::printf("%s%s %s", first ? "" : ", ", name.c_str(), value ? Format("%.2f", *value).c_str() : "n/a");
    first = false;
  }
  std::printf("\nHighest peak memory of twtoss and twscan: %.1f MB\n\n", static_cast<double>(maxRss) / (1024.0 * 1024.0));
  std::string json = Json(rows, o, ratios);
  json.insert(json.size() - 1, ",\"max_program_rss_bytes\":" + std::to_string(maxRss));
  std::printf("%s\n", json.c_str());
  std::fflush(stdout);
  bool ok = std::all_of(rows.begin(), rows.end(), [](const Row& r) { return r.ok; });
  return ok ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_runner [--n N] [--k K] [--reps R] [--seed S] [--out DIR] [--bin DIR] [--no-scale] "
               "[--no-crashmail] [--only KEY,...] [--wrap \"PROFILER ARGS\"]\n");
  return 2;
}

}  // namespace
}  // namespace tw::bench

int main(int argc, char** argv) {
  using namespace tw::bench;
  if (argc == 5 && std::string(argv[1]) == "--floor") return Floor(argv[2], argv[3], argv[4]);
  if (argc == 5 && std::string(argv[1]) == "--floor-append") return FloorAppend(argv[2], argv[3], argv[4]);
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--n") o.n = std::atoi(value().c_str());
    else if (a == "--k") o.k = std::atoi(value().c_str());
    else if (a == "--reps") o.reps = std::atoi(value().c_str());
    else if (a == "--seed") o.seed = std::strtoull(value().c_str(), nullptr, 10);
    else if (a == "--out") o.out = value();
    else if (a == "--bin") o.bin = value();
    else if (a == "--no-scale") o.scale = false;
    else if (a == "--no-crashmail") o.crashmail = false;
    else if (a == "--only") o.only = Words(value(), ',');
    else if (a == "--wrap") o.wrap = Words(value(), ' ');
    else return Usage();
  }
  if (o.n < 1 || o.k < 1 || o.k > 250 || o.reps < 1 || o.out.empty()) return Usage();
  try {
    return Run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench: %s\n", e.what());
    return 1;
  }
}
