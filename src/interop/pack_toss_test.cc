// The packets twpack writes, tossed at the other end: by this suite's own
// build/bin/twtoss, and by crashmail (Debian's crashmail package).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/msgfile/stored_message.h"
#include "pack/testing/pack_system.h"
#include "toss/testing/toss_system.h"

namespace tw::pack {
namespace {

namespace fs = std::filesystem;
using testing::PackSystem;
using testing::Stored;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (!candidate.empty() && fs::exists(candidate)) return true;
    start = end + 1;
  }
  return false;
}

// The receiving system 1:2/4 of the tosser's scratch system, reached from 1:2/3.
TEST(PackTossTest, TwtossStoresWhatTwpackPacked) {
  PackSystem sender;
  sender.WriteConfig("VERSION 4.0\nPrimary 1:2/3\nNetmail " + sender.Path("net/") + "\nOutbound " +
                     sender.Path("out/") + "\nLOGFILE " + sender.Path("pack.log") + "\n");
  sender.Store(1, {.from = "Bob Bee", .to = "Joe Sysop", .subject = "First", .dest = {1, 2, 4, 0},
                   .orig = {1, 2, 3, 0}, .attribute = MSGATTR_LOCAL | MSGATTR_PRIVATE,
                   .text = "Hello Joe.\rSecond line.\r"});
  sender.Store(2, {.from = "Bob Bee", .to = "Joe Sysop", .subject = "Second", .dest = {1, 2, 4, 0},
                   .orig = {1, 2, 3, 0}, .text = "Again.\r"});
  ASSERT_EQ(sender.RunHere(), 0);

  toss::testing::TossSystem receiver;
  receiver.WriteConfig(receiver.StandardConfig());
  receiver.SeedStandardBases();
  fs::copy_file(sender.Path("out/00020004.OUT"), receiver.Work("00020004.pkt"));
  toss::testing::RunResult r = receiver.Run();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(receiver.Logged("* 00020004.pkt deleted, 2 messages, 0 bad, 0 dupes."))
      << receiver.Log();

  tw::testing::Conference netmail = receiver.Read(9);
  tw::testing::ExpectSound(netmail);
  ASSERT_EQ(netmail.tossed(), 2u);
  const PointerRecord& first = netmail.records[1];
  EXPECT_EQ(first.fromName(), "Bob Bee");
  EXPECT_EQ(first.toName(), "Joe Sysop");
  EXPECT_EQ(first.subject(), "First");
  EXPECT_EQ(first.date(), "03-07-26 13:58:00");
  EXPECT_EQ(first.Byte(ptr::kPrivate), 1);
  EXPECT_EQ(netmail.Text(first).rfind("Message originated at 1:2/3.0\1\1Hello Joe.\1Second line.\1", 0), 0u)
      << netmail.Text(first);
  EXPECT_EQ(netmail.records[2].subject(), "Second");
}

TEST(PackTossTest, CrashmailTossesWhatTwpackPacked) {
  if (!OnPath("crashmail")) GTEST_SKIP() << "crashmail is not installed (scripts/install-deps installs it)";
  PackSystem sender;
  sender.WriteConfig(sender.Config());
  sender.Store(1, {.from = "Jane Doe", .to = "Bob Bee", .subject = "For crashmail",
                   .text = "Hello Bob.\rSecond line.\r"});
  ASSERT_EQ(sender.RunHere(), 0);

  // The system 1:2/3 run by crashmail, with its own directories.
  for (const char* d : {"cm", "cm/in", "cm/out", "cm/tmp", "cm/pkt", "cm/netmail", "cm/bad"}) {
    fs::create_directory(sender.Path(d));
  }
  auto at = [&](const char* name) { return sender.Path(std::string("cm/") + name); };
  std::ofstream(at("crashmail.prefs")) << "SYSOP \"Bob Bee\"\n"
                                       << "LOGFILE \"" << at("crashmail.log") << "\"\n"
                                       << "LOGLEVEL 6\n"
                                       << "DUPEFILE \"" << at("dupes") << "\" 200\n"
                                       << "DUPEMODE BAD\n"
                                       << "INBOUND \"" << at("in") << "\"\n"
                                       << "OUTBOUND \"" << at("out") << "\"\n"
                                       << "TEMPDIR \"" << at("tmp") << "\"\n"
                                       << "CREATEPKTDIR \"" << at("tmp") << "\"\n"
                                       << "PACKETDIR \"" << at("pkt") << "\"\n"
                                       << "AKA 1:2/3.0\n"
                                       << "NETMAIL \"NETMAIL\" 1:2/3.0 MSG \"" << at("netmail") << "\"\n"
                                       << "AREA \"BAD\" 1:2/3.0 MSG \"" << at("bad") << "\"\n";
  // Its inbound takes packets named by eight hexadecimal digits.
  fs::copy_file(sender.Path("out/00020003.OUT"), at("in/0a1b2c3d.pkt"));
  std::vector<std::string> argv = {"crashmail", "SETTINGS", at("crashmail.prefs"), "TOSS"};
  Result<int> rc = sender.platform().Spawn(argv, SpawnOptions{at(""), true});
  ASSERT_TRUE(rc.ok());
  EXPECT_EQ(*rc, 0);

  std::vector<fs::path> stored;
  for (const auto& e : fs::directory_iterator(at("netmail"))) stored.push_back(e.path());
  ASSERT_EQ(stored.size(), 1u) << tw::testing::ReadFileBytes(at("crashmail.log"));
  EXPECT_TRUE(fs::is_empty(at("bad")));
  EXPECT_FALSE(fs::exists(at("in/0a1b2c3d.pkt")));
  std::string bytes = tw::testing::ReadFileBytes(stored[0].string());
  ASSERT_GE(bytes.size(), kStoredHeaderSize);
  StoredMessageHeader h = DecodeStoredHeader(
      std::span<const uint8_t, kStoredHeaderSize>(reinterpret_cast<const uint8_t*>(bytes.data()), kStoredHeaderSize));
  EXPECT_EQ(h.from, "Jane Doe");
  EXPECT_EQ(h.to, "Bob Bee");
  EXPECT_EQ(h.subject, "For crashmail");
  EXPECT_EQ(h.date, "07 Mar 26  13:58:00");
  EXPECT_EQ(h.origNet, 2);
  EXPECT_EQ(h.origNode, 4);
  EXPECT_EQ(h.destNode, 3);
  std::string text = bytes.substr(kStoredHeaderSize);
  EXPECT_NE(text.find("\x01INTL 1:2/3 1:2/4\r"), std::string::npos) << text;
  EXPECT_NE(text.find("Hello Bob.\rSecond line.\r"), std::string::npos) << text;
}

}  // namespace
}  // namespace tw::pack
