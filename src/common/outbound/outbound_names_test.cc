#include "common/outbound/outbound_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tw {
namespace {

HubEntry Hub(int16_t zone, int16_t net, int16_t node, int16_t point = 0, char flavour = 'F') {
  HubEntry hub;
  hub.HubAdd = FtnAddress{zone, net, node, point};
  hub.MailTy = flavour;
  return hub;
}

struct BaseCase {
  const char* name;
  const char* outbound;
  Mailer mailer;
  int16_t hubZone;
  std::optional<std::string> expected;
};

class BaseDirectoryTest : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseDirectoryTest, ZoneDirectoryOnlyForOtherZones) {
  Config cfg;
  cfg.addresses[0] = FtnAddress{1, 100, 1, 0};
  cfg.outboundDir = GetParam().outbound;
  EXPECT_EQ(BaseDirectory(cfg, Hub(GetParam().hubZone, 100, 5), GetParam().mailer),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, BaseDirectoryTest,
    ::testing::Values(
        BaseCase{"SameZone", "/fido/out/", Mailer::kBinkleyTerm, 1, "/fido/out"},
        BaseCase{"ZoneTwo", "/fido/out/", Mailer::kBinkleyTerm, 2, "/fido/out.002"},
        BaseCase{"HexDigits", "/fido/out/", Mailer::kBinkleyTerm, 255, "/fido/out.0ff"},
        BaseCase{"ThreeDigitsFull", "/fido/out/", Mailer::kBinkleyTerm, 4095, "/fido/out.fff"},
        BaseCase{"ZoneAbove4095GetsFourDigits", "/fido/out/", Mailer::kBinkleyTerm, 4096,
                 "/fido/out.1000"},
        BaseCase{"NegativeZoneAsUnsigned", "/fido/out/", Mailer::kBinkleyTerm, -1,
                 "/fido/out.ffff"},
        BaseCase{"FrontDoorToo", "/fido/out/", Mailer::kFrontDoor, 2, "/fido/out.002"},
        BaseCase{"UnknownMailerToo", "/fido/out/", Mailer::kUnknown, 2, "/fido/out.002"},
        BaseCase{"DBridgeNever", "/fido/out/", Mailer::kDBridge, 2, "/fido/out"},
        BaseCase{"NoTrailingSlashKeptWhole", "out", Mailer::kBinkleyTerm, 3, "out.003"},
        BaseCase{"RootDirectory", "/", Mailer::kBinkleyTerm, 1, ""},
        BaseCase{"EmptyOutbound", "", Mailer::kBinkleyTerm, 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Zone and point directories carry lower-case hexadecimal digits, the
// names mailers on Linux look for (out.00a, 00fa0001.pnt).
TEST(OutboundDirectoryTest, HexadecimalLettersInDirectoryNamesAreLowerCase) {
  Config cfg;
  cfg.addresses[0] = FtnAddress{1, 100, 1, 0};
  cfg.outboundDir = "/fido/out/";
  EXPECT_EQ(BaseDirectory(cfg, Hub(10, 100, 5), Mailer::kBinkleyTerm), "/fido/out.00a");
  EXPECT_EQ(PointDirectoryName("/fido/out", FtnAddress{1, 250, 1, 3}), "/fido/out/00fa0001.pnt");
  EXPECT_EQ(PointDirectoryName("/fido/out.00a", FtnAddress{10, -1, 2748, 3}), "/fido/out.00a/ffff0abc.pnt");
}

struct StemCase {
  FtnAddress primary;
  FtnAddress hub;
  const char* expected;
};

class ArcmailStemTest : public ::testing::TestWithParam<StemCase> {};

TEST_P(ArcmailStemTest, SixteenBitDifferences) {
  EXPECT_EQ(ArcmailStem(GetParam().primary, GetParam().hub), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Differences, ArcmailStemTest,
    ::testing::Values(StemCase{{1, 100, 1, 0}, {1, 100, 5, 0}, "0000FFFC"},
                      StemCase{{1, 100, 5, 0}, {1, 100, 1, 0}, "00000004"},
                      StemCase{{1, 100, 1, 0}, {1, 200, 1, 0}, "FF9C0000"},
                      StemCase{{1, 100, 1, 0}, {1, 100, 1, 0}, "00000000"},
                      // Differences that leave 16 bits wrap around.
                      StemCase{{1, 32767, 0, 0}, {1, -32768, 0, 0}, "FFFF0000"},
                      StemCase{{1, 0, 0, 0}, {1, 32767, 32767, 0}, "80018001"},
                      StemCase{{1, -32768, 1, 0}, {1, 1, 0, 0}, "7FFF0001"}));

TEST(WeekdayCode, SundayFirstAndWrapped) {
  const char* expected[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  for (int day = 0; day < 7; ++day) {
    EXPECT_STREQ(WeekdayCode(day), expected[day]) << day;
    EXPECT_STREQ(WeekdayCode(day + 7), expected[day]) << day + 7;
  }
  EXPECT_STREQ(WeekdayCode(-1), "SA");
}

TEST(ArcmailName, StemWeekdayAndDigit) {
  EXPECT_EQ(ArcmailName("0000FFFC", 1, 0), "0000FFFC.MO0");
  EXPECT_EQ(ArcmailName("FF9C0000", 6, 9), "FF9C0000.SA9");
}

struct Base36Case {
  int16_t value;
  std::optional<std::string> expected;
};

class Base36Test : public ::testing::TestWithParam<Base36Case> {};

TEST_P(Base36Test, ThreeDigits) { EXPECT_EQ(Base36(GetParam().value), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Values, Base36Test,
    ::testing::Values(Base36Case{0, "000"}, Base36Case{5, "005"}, Base36Case{10, "00A"},
                      Base36Case{35, "00Z"}, Base36Case{36, "010"}, Base36Case{200, "05K"},
                      Base36Case{1295, "0ZZ"}, Base36Case{1296, "100"},
                      Base36Case{32767, "PA7"},
                      // Fields above 32767 are read back as unsigned numbers.
                      Base36Case{static_cast<int16_t>(40000), "UV4"},
                      Base36Case{static_cast<int16_t>(46655), "ZZZ"},
                      Base36Case{static_cast<int16_t>(46656), std::nullopt},
                      Base36Case{-1, std::nullopt}));

struct QueueCase {
  const char* name;
  HubEntry hub;
  std::optional<std::string> expected;
};

class QueueNameTest : public ::testing::TestWithParam<QueueCase> {};

TEST_P(QueueNameTest, FlavourThenAddressInBase36) {
  EXPECT_EQ(QueueName(GetParam().hub), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Hubs, QueueNameTest,
    ::testing::Values(
        QueueCase{"NormalIsN", Hub(1, 200, 5, 0, 'F'), "N-00105K.005"},
        QueueCase{"NStaysN", Hub(1, 200, 5, 0, 'N'), "N-00105K.005"},
        QueueCase{"Crash", Hub(1, 200, 5, 0, 'C'), "C-00105K.005"},
        QueueCase{"Hold", Hub(2, 36, 1296, 0, 'H'), "H-002010.100"},
        QueueCase{"Immediate", Hub(1, 200, 5, 0, 'I'), "I-00105K.005"},
        QueueCase{"LowerCaseFlavour", Hub(1, 200, 5, 0, 'c'), "C-00105K.005"},
        QueueCase{"UnknownFlavourIsNormal", Hub(1, 200, 5, 0, 'X'), "N-00105K.005"},
        QueueCase{"Point", Hub(1, 200, 5, 10, 'F'), "N-POINT.00A"},
        QueueCase{"PointThree", Hub(1, 200, 5, 3, 'H'), "H-POINT.003"},
        QueueCase{"NodeBeyondThreeDigits", Hub(1, 200, -1, 0, 'F'), std::nullopt},
        QueueCase{"PointBeyondThreeDigits", Hub(1, 200, 5, -2, 'F'), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct FlavourFileCase {
  char mailTy;
  const char* routing;
  const char* plain;
};

class FlavourFilesTest : public ::testing::TestWithParam<FlavourFileCase> {};

TEST_P(FlavourFilesTest, RoutingFileAndPlainPacketByFlavour) {
  HubEntry hub = Hub(1, 100, 5, 0, GetParam().mailTy);
  EXPECT_EQ(RoutingFileName("/out", hub), std::string("/out/00640005.") + GetParam().routing);
  EXPECT_EQ(PlainPacketName("/out", hub), std::string("/out/00640005.") + GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Flavours, FlavourFilesTest,
                         ::testing::Values(FlavourFileCase{'F', "FLO", "OUT"},
                                           FlavourFileCase{'N', "FLO", "OUT"},
                                           FlavourFileCase{'C', "CLO", "CUT"},
                                           FlavourFileCase{'H', "HLO", "HUT"},
                                           FlavourFileCase{'I', "ILO", "IUT"},
                                           FlavourFileCase{'h', "HLO", "HUT"},
                                           FlavourFileCase{' ', "FLO", "OUT"}));

TEST(RoutingFileName, NetAndNodeInSixteenBits) {
  EXPECT_EQ(RoutingFileName("/o.002", Hub(2, -1, 32767)), "/o.002/FFFF7FFF.FLO");
  EXPECT_EQ(PlainPacketName("o", Hub(2, 4660, 171)), "o/123400AB.OUT");
}

TEST(AttachedPacketName, ArcmailStemWithPktEnding) {
  EXPECT_EQ(AttachedPacketName("/out", FtnAddress{1, 100, 1, 0}, FtnAddress{1, 100, 5, 0}),
            "/out/0000FFFC.PKT");
}

TEST(MailerOf, NamesIgnoringCase) {
  EXPECT_EQ(MailerOf("BinkleyTerm"), Mailer::kBinkleyTerm);
  EXPECT_EQ(MailerOf("BINKLEYTERM"), Mailer::kBinkleyTerm);
  EXPECT_EQ(MailerOf("frontdoor"), Mailer::kFrontDoor);
  EXPECT_EQ(MailerOf("D'BRIDGE"), Mailer::kDBridge);
  EXPECT_EQ(MailerOf("Binkley"), Mailer::kUnknown);
  EXPECT_EQ(MailerOf("BinkleyTerm2"), Mailer::kUnknown);
  EXPECT_EQ(MailerOf(""), Mailer::kUnknown);
}

}  // namespace
}  // namespace tw
