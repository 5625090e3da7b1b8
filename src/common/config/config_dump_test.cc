#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config/load_config.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ScratchDir;
using testing::WriteFileBytes;

class ConfigDumpTest : public ::testing::Test {
 protected:
  ConfigDumpTest() : rt(platform, "TTOS") {}

  int Load(std::string_view text, const std::vector<std::string>& extra) {
    WriteFileBytes(dir / "twts.cfg", text);
    std::vector<std::string> args = {"twscan", "-C" + (dir / "twts.cfg")};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return LoadConfig(rt, static_cast<int>(argv.size()), argv.data());
  }
  std::string& Console() { return platform.fakeConsole.text; }

  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
};

TEST_F(ConfigDumpTest, VerboseRunPrintsTheDumpByteForByte) {
  std::string log = dir / "tw.log";
  ASSERT_EQ(Load("VERSION 4.2\n"
                 "LOGFILE " + log + "\n"
                 "Primary 1:100/50@fidonet\n"
                 "Origin 0 Our Board   \n"
                 "Tarnwick /msg/\n"
                 "Outbound /out/\n"
                 "Inbound /in\n"  // shown with the separator the reader adds
                 "SECURE\n"
                 "Hub HubOne 1:100/1 Z C 1:100/50\n"
                 "Hub hubtwo 2:200/2.1 L H 2:200/60.5\n"
                 "Area 2 1 5 echo_one HUBONE\n"
                 "Area 3 2 6 1:100/50\n"
                 "Area 4 3 /msg/four/ Four_Echo hubTwo\n"
                 "Area 5 4 /msg/net/ 2:200/60.5\n"
                 "Area 6 5 7 /msg/six/ SixEcho HubOne\n"
                 "Area 7 6 8 /msg/seven/ 1:100/50.0\n"
                 "Area 1026 7 9 KEEP hubtwo\n"
                 "Area 2 8 10 DUPLICATES\n"
                 "Area 2 9 11 NoHubEcho\n"
                 "Area 6 10 12 /msg/x/ LostHub Nowhere\n"
                 "Area 0 11 x\n"
                 "Area 9 12 13 y\n",
                 {"-v"}),
            0);
  EXPECT_EQ(Console(),
            "Unknown mail type"
            "Unknown mail type"
            "\r\nVersion 4 Configuration Information:\r\n"
            "Primary Address:        1:100/50.0\r\n"
            "Origin:                 * Our Board\r\n"
            "Tarnwick Message Files: /msg/\r\n"
            "Outbound Holding area:  /out/\r\n"
            "Inbound File area:      /in/\r\n"
            "Logfile Name:           " + log + "\r\n"
            "Operating in SECURE mode.\r\n"
            "\r\nHubs: \r\n"
            "     HubOne          1:100/1.0            Z C sending from 1:100/50.0\r\n"
            "     hubtwo          2:200/2.1            L H sending from 2:200/60.5\r\n"
            "\r\nMail Areas:\r\n"
            " Echo  5 ECHO_ONE             1:100/1.0      \r\n"
            " Net   6 (Netmail)            1:100/50       \r\n"
            " Echo /msg/four/ FOUR_ECHO\r\n"
            " Net /msg/net/ 2:200/60.5\r\n"
            " Echo  7 /msg/six/ SIXECHO              1:100/1.0      \r\n"
            " Net   8 /msg/seven/ 1:100/50.0\r\n"
            " Echo  9 KEEP                 2:200/2.1      \r\n"
            " Echo 10 DUPLICATES           (none)         \r\n"
            " Echo 11 NOHUBECHO            (none)         \r\n"
            " Echo 12 /msg/x/ LOSTHUB              (none)         \r\n"
            "     Undefined mail type\r\n"
            "     Undefined mail type\r\n"
            "\r\n");
}

TEST_F(ConfigDumpTest, EmptyConfigurationStillPrintsEveryHeading) {
  ASSERT_EQ(Load("VERSION 4.0\n", {"-V"}), 0);
  EXPECT_EQ(Console(),
            "\r\nVersion 4 Configuration Information:\r\n"
            "Primary Address:        -1:0/0.0\r\n"
            "Origin:                 * \r\n"
            "Tarnwick Message Files: \r\n"
            "Outbound Holding area:  \r\n"
            "Inbound File area:      \r\n"
            "Logfile Name:           \r\n"
            "\r\nHubs: \r\n"
            "\r\nMail Areas:\r\n"
            "\r\n"
            "\r\n*** Warning - no Primary Address defined! ***\r\n"
            "- 07 Mar 14:03:09 TTOS No message directory specified\r\n");
}

TEST_F(ConfigDumpTest, RemoteMessageDirectoryIsNotedAfterTheDump) {
  platform.networkFs = true;
  ASSERT_EQ(Load("VERSION 4.0\nPrimary 1:1/1\nTarnwick /net/msg/\n", {"-V"}), 0);
  const std::string& text = Console();
  std::string note = "Message drive is remote, sharing enabled.\r\n";
  ASSERT_GE(text.size(), note.size());
  EXPECT_EQ(text.substr(text.size() - note.size()), note);
  EXPECT_NE(text.find("Tarnwick Message Files: /net/msg/\r\n"), std::string::npos);

  Console().clear();
  rt.cfg.verboseDump = false;  // switches are run options: a second load keeps them
  ASSERT_EQ(Load("VERSION 4.0\nPrimary 1:1/1\nTarnwick /net/msg/\n", {}), 0);
  EXPECT_EQ(Console(), "");
}

}  // namespace
}  // namespace tw
