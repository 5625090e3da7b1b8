#include "scan/send_bundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/send_test_fixture.h"

namespace tw::scan {
namespace {

using testing::FakePlatform;
using testing::ScratchDir;
using testing::WriteFileBytes;

struct DigitCase {
  const char* name;
  std::vector<std::string> existing;  // in the outbound directory
  const char* expected;
  bool isNew;
};

class ChooseArcmailBundleTest : public ::testing::TestWithParam<DigitCase> {};

TEST_P(ChooseArcmailBundleTest, FirstFreeSequenceDigit) {
  FakePlatform platform;
  ScratchDir dir;
  for (const std::string& name : GetParam().existing) WriteFileBytes(dir / name, "old");
  std::string base = dir.path().substr(0, dir.path().size() - 1);
  BundleChoice choice = ChooseArcmailBundle(platform, base, "0000FFFC", 6);
  EXPECT_EQ(choice.path, base + "/" + GetParam().expected);
  EXPECT_EQ(choice.isNew, GetParam().isNew);
}

std::vector<std::string> Taken(int count, const char* weekday = "SA") {
  std::vector<std::string> names;
  for (int d = 0; d < count; ++d) names.push_back(std::string("0000FFFC.") + weekday + std::to_string(d));
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Outbounds, ChooseArcmailBundleTest,
    ::testing::Values(
        DigitCase{"Empty", {}, "0000FFFC.SA0", true},
        DigitCase{"ThreeTaken", Taken(3), "0000FFFC.SA3", true},
        DigitCase{"GapIsUsed", {"0000FFFC.SA0", "0000FFFC.SA2"}, "0000FFFC.SA1", true},
        DigitCase{"NineTaken", Taken(9), "0000FFFC.SA9", true},
        DigitCase{"TenTakenOldBundleNine", Taken(10), "0000FFFC.SA9", false},
        DigitCase{"OtherWeekdaysDoNotCount", Taken(10, "FR"), "0000FFFC.SA0", true},
        DigitCase{"OtherHubsDoNotCount", {"0000FFFB.SA0"}, "0000FFFC.SA0", true},
        DigitCase{"LowerCaseNameIsTaken", {"0000fffc.sa0"}, "0000FFFC.SA1", true},
        DigitCase{"TenTakenLastInLowerCase",
                  {"0000FFFC.SA0", "0000FFFC.SA1", "0000FFFC.SA2", "0000FFFC.SA3", "0000FFFC.SA4",
                   "0000FFFC.SA5", "0000FFFC.SA6", "0000FFFC.SA7", "0000FFFC.SA8", "0000fffc.sa9"},
                  "0000fffc.sa9", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseArcmailBundle, AnEmptyBundleLeftByTheMailerStillTakesItsName) {
  FakePlatform platform;
  ScratchDir dir;
  WriteFileBytes(dir / "0000FFFC.SA0", "");
  std::string base = dir.path().substr(0, dir.path().size() - 1);
  EXPECT_EQ(ChooseArcmailBundle(platform, base, "0000FFFC", 6).path, base + "/0000FFFC.SA1");
}

}  // namespace
}  // namespace tw::scan
