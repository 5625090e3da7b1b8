#pragma once
// TWBase run in this process over a scratch message directory: the fake
// platform (fake clock, captured console), and the command line given.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/base_run.h"
#include "base/text_input.h"
#include "common/msgbase/base_files.h"
#include "common/testing/fake_platform.h"

namespace tw::base::testing {

// A standard input for the run: a terminal unless told otherwise, with
// the text that a pipe would give.
class FakeInput final : public TextInput {
 public:
  bool IsTerminal() override { return terminal; }
  Result<std::string> Read(size_t max) override {
    ++reads;
    if (failWith != 0) return Status::Error(failWith, "standard input: read failed");
    return text.substr(0, max);
  }

  bool terminal = true;
  std::string text;
  int failWith = 0;  // errno of a failing read; 0 reads text
  int reads = 0;
};

struct Ran {
  int code = -1;
  std::string out;  // the console
  std::string err;  // the error stream (usage texts)
};

class BaseFixture : public ::testing::Test {
 protected:
  // twbase with args; "DIR" in an argument is replaced by the scratch
  // directory. Every run has a fresh Runtime, as every process has.
  Ran Run(std::vector<std::string> args) {
    platform.fakeConsole.text.clear();
    std::vector<std::string> all = {"twbase"};
    for (std::string& a : args) {
      if (a == "DIR") a = dir.path();
      all.push_back(a);
    }
    std::vector<const char*> argv;
    for (const std::string& a : all) argv.push_back(a.c_str());
    Runtime rt(platform, kLogTag);
    std::ostringstream err;
    Ran ran;
    ran.code = RunBase(rt, static_cast<int>(argv.size()), argv.data(), input, err);
    ran.out = platform.fakeConsole.text;
    ran.err = err.str();
    return ran;
  }

  std::string File(int conference, BaseFile which) const {
    return tw::testing::ReadFileBytes(BaseFileName(dir.path(), conference, which));
  }

  tw::testing::ScratchDir dir;
  tw::testing::FakePlatform platform;
  FakeInput input;
};

}  // namespace tw::base::testing
