// --help, --version and -? of every program of the suite: the usage or the
// version on standard output, exit code 0, and nothing read or changed in
// a system that holds mail.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"
#include "common/testing/packet_builder.h"
#include "common/testing/program_run.h"
#include "interop/testing/our_system.h"

namespace tw::interop {
namespace {

using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;

// Every file under root: its bytes and its modification time.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::string key = entry.path().string();
    if (entry.is_directory()) {
      files[key] = "dir";
      continue;
    }
    auto stamp = std::filesystem::last_write_time(entry.path()).time_since_epoch().count();
    files[key] = std::to_string(stamp) + ":" + ReadFileBytes(entry.path().string());
  }
  return files;
}

TEST(ProgramInfo, HelpAndVersionTouchNothing) {
  ScratchDir dir;
  OurSystem ours(dir.path(), "1:100/1");
  ours.WriteConfig("HUB UPLINK 1:100/5 N F 1:100/1\r\nAREA 2 1 1 DEMO.CHAT UPLINK\r\n");
  ours.Seed(1);
  BoardPost post;
  post.from = "Jo Sysop";
  post.to = "All";
  post.subject = "Waiting";
  post.text = "Not yet scanned.\x01";
  ours.Post(1, post);
  tw::testing::PacketBuilder()
      .From("1:100/5")
      .To("1:100/1")
      .Echo("DEMO.CHAT", tw::testing::EchoText("Not yet tossed.\r", "1:100/5"))
      .WriteTo(ours.Dir("in/0000abcd.pkt"));
  tw::testing::PacketBuilder().From("1:100/5").To("1:100/1").Netmail("Also waiting.\r").WriteTo(ours.Dir("work/1.pkt"));
  const std::map<std::string, std::string> before = Snapshot(dir.path());

  const struct {
    const char* program;
    const char* version;  // in UTF-8: code page 437 E1h is U+00DF
  } programs[] = {
      {"twtoss", "TWToss v2.61\xC3\x9F"}, {"twscan", "TWScan v2.61\xC3\x9F"}, {"twflags", "TWFlags v1.00"},
      {"twts122", "TWTS122 v1.0"},        {"twbase", "TWBase v1.00"},         {"twpack", "TWPack v1.00"},
      {"twconfig", "TWCONFIG Version 2.00"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(p.program);
    const std::string bin = std::string(TW_BIN_DIR) + "/" + p.program;
    std::string help;
    // -? and --help anywhere on the line, also behind switches that would
    // make a run: the same usage.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-?"}, {"-D", "--help"}, {"twts.cfg", "-?"}}) {
      SCOPED_TRACE(::testing::PrintToString(args));
      auto run = tw::testing::FinishProgram(
          tw::testing::StartProgram(bin, args, ours.Dir("work"), "", tw::testing::ErrStream::kPipe));
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out.rfind(std::string("Usage: ") + p.program + " ", 0), 0u) << run.out;
      EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
      ASSERT_FALSE(run.out.empty());
      EXPECT_EQ(run.out.back(), '\n');
      for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
        EXPECT_LE(end - at, 80u) << run.out.substr(at, end - at);
      }
      if (help.empty()) help = run.out;
      EXPECT_EQ(run.out, help);
    }
    auto version = tw::testing::FinishProgram(
        tw::testing::StartProgram(bin, {"--version"}, ours.Dir("work"), "", tw::testing::ErrStream::kPipe));
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string(p.version) + "\n");
    EXPECT_EQ(version.err, "");
  }
  EXPECT_EQ(Snapshot(dir.path()), before);
}

}  // namespace
}  // namespace tw::interop
