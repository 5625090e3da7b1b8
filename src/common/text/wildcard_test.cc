/*
 * Runs WildcardMatch over a table of patterns and names, including those where '*' or '?' stands
 * for nothing.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "common/text/wildcard.h"

namespace tw {
namespace {

// A pattern has to cover the whole name: "*.pkt" refuses "a.pkt.bak", and "*.MO?" refuses "MO12"
// because '?' takes one character at most.
TEST(WildcardMatch, IgnoresCaseAndLetsQuestionMarkBeEmpty) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.pkt", "0000ABCD.PKT", true},
      {"*.pkt", "a.pkt", true},
      {"*.pkt", "a.pkt.bak", false},
      {"*.pkt", "pkt", false},
      {"*.MO?", "00010002.mo0", true},
      {"*.MO?", "00010002.MO", true},
      {"*.MO?", "00010002.MO12", false},
      {"twts.cfg", "TWTS.CFG", true},
      {"TWMSG05.PTR", "twmsg05.ptr", true},
      {"TWMSG05.PTR", "TWMSG050.PTR", false},
      {"*", "", true},
      {"", "", true},
      {"a", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace tw
