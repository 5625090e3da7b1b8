// TWFlags against conferences the tests build: the real program for what
// the operator sees, the library for the lock held by another process.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/pointer_record.h"
#include "common/testing/fake_platform.h"
#include "common/testing/lock_child.h"
#include "flags/flags_run.h"

namespace tw::flags {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// A pointer file of records numbered 1.. with the given netmail/sent flags.
struct Flags {
  int netmail;
  int sent;
};

std::string PointerFile(int conference, const std::vector<Flags>& records) {
  std::string bytes;
  for (size_t i = 0; i < records.size(); ++i) {
    PointerRecord r;
    r.SetText(ptr::kFrom, ptr::kNameWidth, "Sender " + std::to_string(i + 1));
    r.SetByte(ptr::kNetmail, static_cast<uint8_t>(records[i].netmail));
    r.SetByte(ptr::kSent, static_cast<uint8_t>(records[i].sent));
    r.SetU16(ptr::kConference, static_cast<uint16_t>(conference));
    r.SetU32(ptr::kNumber, static_cast<uint32_t>(i + 1));
    r.SetU32(ptr::kNumber2, static_cast<uint32_t>(i + 1));
    r.SetByte(200, 0xA5);  // a reserved byte that must survive
    bytes.append(reinterpret_cast<const char*>(r.Encode().data()), kPointerRecordSize);
  }
  return bytes;
}

std::vector<Flags> FlagsOf(const std::string& file) {
  std::vector<Flags> out;
  for (size_t at = 0; at + kPointerRecordSize <= file.size(); at += kPointerRecordSize) {
    out.push_back({static_cast<uint8_t>(file[at + ptr::kNetmail]), static_cast<uint8_t>(file[at + ptr::kSent])});
    EXPECT_EQ(static_cast<uint8_t>(file[at + 200]), 0xA5);
  }
  return out;
}

bool operator==(const Flags& a, const Flags& b) { return a.netmail == b.netmail && a.sent == b.sent; }
std::ostream& operator<<(std::ostream& os, const Flags& f) { return os << "{" << f.netmail << "," << f.sent << "}"; }

class FlagsProgram : public ::testing::Test {
 protected:
  FlagsProgram() {
    WriteFileBytes(dir / "twts.cfg",
                   "VERSION 4.0\r\n"
                   "Tarnwick " + dir.path() + "\r\n"
                   "LOGFILE " + dir / "tw.log" + "\r\n"
                   "LOCKRETRIES 3\r\nLOCKWAIT 10\r\n"
                   "Area 2 1 5 FIVE\r\n"
                   "Area 2 2 7 SEVEN\r\n");
    all = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    WriteFileBytes(dir / "TWMSG05.PTR", PointerFile(5, all));
    WriteFileBytes(dir / "TWMSG07.PTR", PointerFile(7, all));
  }
  // Runs the program in the scratch directory; returns its exit code.
  int Run(const std::string& args) {
    std::string cmd = "cd " + dir.path() + " && " + TW_BIN_DIR + "/twflags " + args + " >out 2>err </dev/null";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() { return ReadFileBytes(dir / "err"); }
  std::string Log() { return ReadFileBytes(dir / "tw.log"); }

  ScratchDir dir;
  std::vector<Flags> all;
};

TEST_F(FlagsProgram, ChangesTheNewestRecordsAsTheSwitchesSay) {
  struct Case {
    const char* args;
    std::vector<Flags> five;
    std::string said;  // between the banner and the end
  } cases[] = {
      {"/N- /A5 /M3", {{1, 1}, {0, 1}, {0, 1}, {0, 1}}, ""},
      {"/S /A5 /M1", {{1, 1}, {1, 1}, {1, 1}, {1, 0}}, ""},
      {"/s- /a5 /m2", {{1, 1}, {1, 1}, {1, 0}, {1, 0}}, ""},
      {"/A5 /M2", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, ""},
      {"/N+ /S+ /A5 /M4", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, ""},
      {"/N- /A6 /M4", {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
       "No area of the configuration is conference 6; nothing changed\n"},
      {"/N- /M4", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, "No area given with /Ai; nothing changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    WriteFileBytes(dir / "TWMSG05.PTR", PointerFile(5, all));
    EXPECT_EQ(Run(c.args), 0) << Err();
    EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG05.PTR")), c.five);
    EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG07.PTR")), all);
    EXPECT_EQ(Err(), "TWFlags v1.00 TARNWICK Flags Utility\n" + c.said + "TWFLAGS ends.\n");
  }
  EXPECT_NE(Log().find(" TFLG No area of the configuration is conference 6; nothing changed\r\n"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("TFLG Start, TWFlags v1.00\r\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("TFLG  End, TWFlags v1.00\r\n"), std::string::npos) << Log();
}

TEST_F(FlagsProgram, ACountBeyondTheRecordsChangesThemAllThenReports) {
  WriteFileBytes(dir / "TWMSG05.PTR", PointerFile(5, {{1, 1}, {1, 1}}));
  EXPECT_EQ(Run("/N- /A5 /M3"), 0);
  EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG05.PTR")), (std::vector<Flags>{{0, 1}, {0, 1}}));
  EXPECT_EQ(Err(), "TWFlags v1.00 TARNWICK Flags Utility\n"
                   "Trying to locate before start of file!\n"
                   "TWFLAGS ends.\n");
  EXPECT_NE(Log().find("- "), std::string::npos);
  EXPECT_NE(Log().find(" TFLG Seek before start of file\r\n"), std::string::npos) << Log();
}

TEST_F(FlagsProgram, ListFileOfPairsIsProcessedAndDeletedWithD) {
  // CR LF and LF lines alike; a line without two numbers keeps the pair before.
  WriteFileBytes(dir / "TOSSSTAT.LST", "5 2\r\n7 1\nrubbish\r\n");
  EXPECT_EQ(Run("/S+ /N- @TOSSSTAT.LST /d"), 0) << Err();
  EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG05.PTR")), (std::vector<Flags>{{1, 1}, {1, 1}, {0, 1}, {0, 1}}));
  // conference 7 twice: once for "7 1" and once more for the line that repeats it
  EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG07.PTR")), (std::vector<Flags>{{1, 1}, {1, 1}, {1, 1}, {0, 1}}));
  EXPECT_FALSE(std::filesystem::exists(dir / "TOSSSTAT.LST"));

  WriteFileBytes(dir / "keep.lst", "5 1\r\n");
  EXPECT_EQ(Run("/N+ @keep.lst"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "keep.lst"));
}

TEST_F(FlagsProgram, NoCountAndNoListFileEndsWithCodeTwo) {
  std::filesystem::create_directory(dir / "lists");
  struct Case {
    const char* args;
    std::string name;
    std::string why;  // the line behind "Unable to open"
  } cases[] = {
      {"/N- /A5", "", "No list file given with @fname, and no count with /Mj\n"},
      {"/N- /A5 /M0", "", "No list file given with @fname, and no count with /Mj\n"},
      {"@missing.lst", "missing.lst", "missing.lst: No such file or directory\n"},
      {"@lists", "lists", "lists: Is a directory\n"},  // opened, but it cannot be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Run(c.args), 2);
    // The run had started: it ends with its end step all the same.
    EXPECT_EQ(Err(), "TWFlags v1.00 TARNWICK Flags Utility\n"
                     "Unable to open " + c.name + "\n" + c.why +
                     "Run TWFLAGS with no options for usage list.\n"
                     "TWFLAGS ends.\n");
    EXPECT_NE(Log().find(" End, TWFlags v1.00"), std::string::npos);
  }
  EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG05.PTR")), all);
}

TEST_F(FlagsProgram, NoArgumentsShowsTheUsage) {
  EXPECT_EQ(Run(""), 0);
  std::string err = Err();
  EXPECT_EQ(err.rfind("TWFlags v1.00 TARNWICK Flags Utility\n\n       No command line options passed!\n"
                      "Usage: TWFLAGS [/N+ | /N-] [/S+ | /S-] [/Ai /Mj | @fname [/d]]\n\n"
                      "         where N+: Set netmail flag\n",
                      0),
            0u)
      << err;
  EXPECT_NE(err.find("             [/d]: delete specified file name after processing\n"), std::string::npos);
  EXPECT_EQ(Log().find("Start, "), std::string::npos);
}

TEST_F(FlagsProgram, WrongConfigurationVersionEndsWith255) {
  WriteFileBytes(dir / "twts.cfg", "VERSION 3.0\r\nArea 2 1 5 FIVE\r\n");
  EXPECT_EQ(Run("/N- /A5 /M1"), 255);
  EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG05.PTR")), all);
}

TEST_F(FlagsProgram, PointerFileThatCannotBeOpenedIsReportedAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string why;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove(dir / "TWMSG05.PTR"); }, "No such file or directory"},
      {"a directory", [&] { std::filesystem::create_directory(dir / "TWMSG05.PTR"); }, "Is a directory"},
  };
  WriteFileBytes(dir / "pairs", "5 1\r\n7 1\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir / "TWMSG07.PTR", PointerFile(7, all));
    c.damage();
    EXPECT_EQ(Run("/N- @pairs"), 0);
    EXPECT_EQ(Err(), "TWFlags v1.00 TARNWICK Flags Utility\n"
                     "Unable to open " + dir / "TWMSG05.PTR: " + c.why + "\n"
                     "TWFLAGS ends.\n");
    EXPECT_NE(Log().find("- "), std::string::npos);
    EXPECT_NE(Log().find(" TFLG Problem opening " + dir / "TWMSG05.PTR: " + c.why + "\r\n"), std::string::npos)
        << Log();
    // A whole line on standard error, not an unended "(error)" on standard output.
    EXPECT_EQ(ReadFileBytes(dir / "out").find("(error)"), std::string::npos);
    EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG07.PTR")), (std::vector<Flags>{{1, 1}, {1, 1}, {1, 1}, {0, 1}}));
  }
}

// A second process holds the newest record's lock for a while; TWFlags waits
// (lockWait between attempts) and logs how many retries it took.
TEST(FlagsLocking, RecordHeldByAnotherProcessIsChangedOnceFreed) {
  ScratchDir dir;
  WriteFileBytes(dir / "TWMSG05.PTR", PointerFile(5, {{1, 1}, {1, 1}}));
  testing::ChildLock other(dir / "TWMSG05.PTR", 256, 256);
  ASSERT_TRUE(other.locked());

  testing::FakePlatform platform;
  Runtime rt(platform, kLogTag);
  OpenLogFile(rt, dir / "tw.log");
  rt.cfg.messageDir = dir.path();
  rt.cfg.areaCount = 1;
  rt.cfg.areas[0].conference = 5;
  rt.cfg.lockWait = 500;
  platform.onSleep = [&](int n) {
    if (n == 2) other.Release();
  };
  FlagsRequest request;
  request.setNetmail = true;
  request.netmailValue = 0;
  std::ostringstream err;
  ChangeLastMessages(rt, request, 0, 1, err);

  EXPECT_EQ(platform.sleeps, (std::vector<unsigned>{500, 500}));
  EXPECT_EQ(FlagsOf(ReadFileBytes(dir / "TWMSG05.PTR")), (std::vector<Flags>{{1, 1}, {0, 1}}));
  std::string log = ReadFileBytes(dir / "tw.log");
  EXPECT_NE(log.find("TFLG Record was locked - 2 retries required\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tw::flags
