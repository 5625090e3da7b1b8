#pragma once
// Appends through ConferenceAppender over real files in a scratch
// directory, as a writer that keeps one conference open between messages
// does: the fake platform, a configuration the test fills in, helpers that
// make a conference, and the hint of each append handed to the next. Log
// lines go to the fake console (no log file is open).

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "common/msgbase/conference_appender.h"
#include "common/msgbase/pointer_record.h"
#include "common/testing/fake_platform.h"

namespace tw::testing {

class AppendFixture : public ::testing::Test {
 protected:
  static constexpr char kTag[] = "TTOS";
  // The program the tossed-by lines name.
  static constexpr char kTosser[] = "TWToss v2.61\xE1";

  AppendFixture() : rt(platform, kTag) {
    rt.cfg.messageDir = dir.path();
    record.date = ConvertPacketDate("07 Mar 94  14:03:09");
    record.from = "Jane Doe";
    record.to = "All";
    record.subject = "Meeting";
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
    WriteFileBytes(BasePath(conference, "PTR"), std::string(b.begin(), b.end()));
    WriteFileBytes(BasePath(conference, "DAT"), std::string(datBytes, '#'));
    WriteFileBytes(BasePath(conference, "IDX"), "");
  }

  std::string BasePath(int conference, const char* ext) const {
    char name[32];
    std::snprintf(name, sizeof name, "TWMSG%2.2d.%s", conference, ext);
    return dir / name;
  }
  std::string BaseBytes(int conference, const char* ext) const { return ReadFileBytes(BasePath(conference, ext)); }

  // The text as a tossed echomail message goes in: the configuration's
  // line limits, a tossed-by line ending every part.
  ConvertInput Input(const std::string& text) const {
    ConvertInput in;
    in.text = text;
    in.cutPoint = text.size();
    in.maxLines = rt.cfg.maxLines;
    in.maxLineLen = rt.cfg.maxLineLen;
    in.absLineLen = rt.cfg.absLineLen;
    in.tossedBy = kTosser;
    return in;
  }

  // Appends text with record's fields to the conference, opening its files
  // when another one (or none) is open. Returns 0, or -1 when it was not
  // stored; outcome holds what the appender returned.
  int Append(int conference, const std::string& text) {
    texts_ = text;  // the input must outlive the append
    if (open_ != conference) {
      Close();
      if (!OpenConferenceFile(rt, conference, BaseFile::kDat, datFile, datName) ||
          !OpenConferenceFile(rt, conference, BaseFile::kPtr, ptrFile, ptrName) ||
          !OpenConferenceFile(rt, conference, BaseFile::kIdx, idxFile, idxName)) {
        Close();
        outcome = AppendOutcome{};
        return -1;
      }
      open_ = conference;
    }
    AppendHint hint;
    hint.ends = ends_;
    auto known = indexWhole_.find(conference);
    if (known != indexWhole_.end()) hint.indexWhole = known->second;
    outcome = ConferenceAppender(rt, Files()).Append(record, Input(texts_), hint);
    ends_ = outcome.next.ends;
    if (outcome.next.indexWhole) {
      indexWhole_[conference] = *outcome.next.indexWhole;
    } else {
      indexWhole_.erase(conference);
    }
    return outcome.stored() ? 0 : -1;
  }

  // Closes the open conference's files; the next append opens them again
  // without knowing where their ends are.
  void Close() {
    datFile.Close();
    ptrFile.Close();
    idxFile.Close();
    open_ = -1;
    ends_.reset();
  }

  ConferenceFiles Files() { return ConferenceFiles{open_, datFile, ptrFile, idxFile, datName, ptrName, idxName}; }

  // The log lines (and console texts) written so far.
  const std::string& Console() const { return platform.fakeConsole.text; }
  bool Logged(const std::string& line) const {
    return Console().find(std::string(" ") + kTag + " " + line + "\r\n") != std::string::npos;
  }

  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
  AppendRecord record;
  AppendOutcome outcome;
  File datFile, ptrFile, idxFile;
  std::string datName, ptrName, idxName;

 private:
  int open_ = -1;
  std::string texts_;
  std::optional<std::array<uint64_t, 3>> ends_;
  std::map<int, std::array<uint64_t, 2>> indexWhole_;
};

}  // namespace tw::testing
