#pragma once
// An editing run over the in-memory screen: the model, the desk and a
// scratch directory for the file, with keys scripted by the test.

#include <gtest/gtest.h>

#include <string>

#include "common/config/load_config.h"
#include "common/testing/fake_platform.h"
#include "config/editor.h"
#include "config/testing/cell_screen.h"

namespace tw::config::testing {

class EditorFixture : public ::testing::Test {
 protected:
  EditorFixture() : rt(platform, "TCFG"), steps(platform), desk(screen), ed(rt, desk, steps) {
    InitConfig(rt.cfg);
    desk.Draw();
    ed.path = dir / "twts.cfg";
    ed.anchor = Anchor{2, 2};
  }

  // Runs command with the keys queued so far; every key must be used. The
  // numbers that beforeKey is given count the keys of this command, from 0.
  int Run(Command command) {
    screen.keysRead = 0;
    int result = -99;
    try {
      result = command(ed);
    } catch (const KeysRanOut&) {
      ADD_FAILURE() << "the command wanted more keys\n" << screen.Dump();
    }
    EXPECT_TRUE(screen.keys.empty()) << screen.keys.size() << " keys left\n" << screen.Dump();
    EXPECT_EQ(screen.OpenWindows(), 2) << "a pop-up stayed open\n" << screen.Dump();
    return result;
  }

  void AddAddressTyped(const std::string& zone, const std::string& net, const std::string& node,
                       const std::string& point) {
    for (const std::string& part : {zone, net, node, point}) {
      screen.Type(part);
      screen.Press(kKeyEnter);
    }
    Run(AddAddress);
  }

  std::string Address(int i) const { return FormatAddress(rt.cfg.addresses[static_cast<size_t>(i)]); }
  std::string StatusText() const { return screen.Row(0).substr(54); }

  tw::testing::FakePlatform platform;
  tw::testing::ScratchDir dir;
  Runtime rt;
  SaveSteps steps;
  CellScreen screen;
  Desk desk;
  Editor ed;
};

}  // namespace tw::config::testing
