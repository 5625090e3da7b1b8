#pragma once
// A tosser run over real files in a scratch directory: the fake platform,
// a configuration the test fills in, and helpers that make a conference
// and a message. Log lines go to the fake console (no log file is open).

#include <gtest/gtest.h>

#include <string>

#include "common/msgbase/pointer_record.h"
#include "common/testing/fake_platform.h"
#include "toss/toss_run.h"

namespace tw::toss::testing {

class TossFixture : public ::testing::Test {
 protected:
  TossFixture() : rt(platform, kLogTag), run(rt) {
    rt.cfg.messageDir = dir.path();
    rt.cfg.addresses[0] = FtnAddress{1, 234, 5, 0};
    run.packetOrigin = FtnAddress{1, 100, 7, 0};
    run.packetDestination = FtnAddress{1, 234, 5, 0};
    run.messageOrigin = FtnAddress{1, 100, 7, 0};
    run.msg.date = "07 Mar 94  14:03:09";
    run.msg.from = "Jane Doe";
    run.msg.to = "All";
    run.msg.subject = "Meeting";
  }

  // Appends an area; returns its place.
  int AddArea(uint16_t areatype, int conference, const std::string& tag, int duptag = 1,
              const std::string& msgDirectory = "") {
    AreaEntry& area = rt.cfg.areas[rt.cfg.areaCount];
    area.areatype = areatype;
    area.conference = static_cast<int16_t>(conference);
    area.tag = tag;
    area.duptag = static_cast<int16_t>(duptag);
    area.msgDirectory = msgDirectory;
    return rt.cfg.areaCount++;
  }

  // The conference's files: a pointer file whose last record has the given
  // number (the reserved bytes 174..255 hold 0xA0 + i), a data file of
  // datBytes '#' bytes and an empty index file.
  void MakeBase(int conference, uint32_t lastNumber, size_t datBytes) {
    PointerRecord last;
    last.SetText(ptr::kFrom, ptr::kNameWidth, "Someone Before");
    last.SetU32(ptr::kNumber, lastNumber);
    last.SetU32(ptr::kNumber2, lastNumber);
    for (size_t i = ptr::kReserved; i < kPointerRecordSize; ++i) last.SetByte(i, static_cast<uint8_t>(0xA0 + i - ptr::kReserved));
    const auto& b = last.Encode();
    tw::testing::WriteFileBytes(BasePath(conference, "PTR"), std::string(b.begin(), b.end()));
    tw::testing::WriteFileBytes(BasePath(conference, "DAT"), std::string(datBytes, '#'));
    tw::testing::WriteFileBytes(BasePath(conference, "IDX"), "");
  }

  std::string BasePath(int conference, const char* ext) const {
    char name[32];
    std::snprintf(name, sizeof name, "TWMSG%2.2d.%s", conference, ext);
    return dir / name;
  }
  std::string BaseBytes(int conference, const char* ext) const {
    return tw::testing::ReadFileBytes(BasePath(conference, ext));
  }

  // Routes the message to place as RouteMessage would leave it.
  void RouteTo(int place, const std::string& text) {
    run.msg.text = text;
    run.route.currentArea = place;
    run.route.netmail = false;
    run.route.bad = false;
    run.route.cutPoint = text.size();
  }

  // The log lines (and console texts) written so far.
  const std::string& Console() const { return platform.fakeConsole.text; }
  bool Logged(const std::string& line) const {
    return Console().find(std::string(" ") + kLogTag + " " + line + "\r\n") != std::string::npos;
  }

  tw::testing::ScratchDir dir;
  tw::testing::FakePlatform platform;
  Runtime rt;
  TossRun run;
};

}  // namespace tw::toss::testing
