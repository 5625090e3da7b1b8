// The area definition form's rules, without the screen.

#include "config/area_form.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/config/ftn_address.h"
#include "common/config/load_config.h"

namespace tw::config {
namespace {

Config TwoAddressesTwoHubs() {
  Config cfg;
  InitConfig(cfg);
  cfg.addresses[0] = FtnAddress{2, 250, 99, 0};
  cfg.addresses[1] = FtnAddress{21, 3, 5, 1};
  cfg.akaCount = 2;
  cfg.hubs[0] = HubEntry{"UPLINK", FtnAddress{2, 250, 10, 0}, FtnAddress{2, 250, 99, 0}, 'Z', 'F'};
  cfg.hubs[1] = HubEntry{"OTHER", FtnAddress{2, 250, 11, 0}, FtnAddress{2, 250, 99, 0}, 'N', 'F'};
  cfg.hubCount = 2;
  return cfg;
}

AreaEntry Area(uint16_t type, int16_t conference, const char* tag, int16_t hub = -1, const char* dir = "") {
  AreaEntry area;
  area.areatype = type;
  area.duptag = 1;
  area.conference = conference;
  area.tag = tag;
  area.hubs[0] = hub;
  area.msgDirectory = dir;
  return area;
}

// A form state with the values the completeness and delivery rules look at.
AreaFormState Form(AreaKind kind, AreaStyle style, const char* tag, int hub, int source, int conference,
                   const char* dir, uint16_t options = 0) {
  AreaFormState f;
  f.kind = kind;
  f.style = style;
  f.echoTag = tag;
  f.hub = hub;
  f.source = source;
  f.conference = conference;
  f.directory = dir;
  f.options = options;
  return f;
}

TEST(AreaForm, KindAndStyleChoicesChangeTheOtherRows) {
  AreaFormState filled;
  filled.kind = AreaKind::kEchomail;
  filled.style = AreaStyle::kDual;
  filled.echoTag = "FIDO.ECHO";
  filled.directory = "/fido/m/";
  filled.conference = 5;
  filled.hub = 1;
  filled.source = 0;
  const struct {
    const char* name;
    std::function<void(AreaFormState&)> choose;
    AreaKind kind;
    AreaStyle style;
    const char* echoTag;
    const char* directory;
    int conference;
    int hub;
    int source;
  } cases[] = {
      {"netmail", [](AreaFormState& f) { ChooseKind(f, AreaKind::kNetmail); }, AreaKind::kNetmail, AreaStyle::kDual,
       "NETMAIL", "/fido/m/", 5, -1, 0},
      {"netmail, then echomail keeps its text",
       [](AreaFormState& f) {
         ChooseKind(f, AreaKind::kNetmail);
         ChooseKind(f, AreaKind::kEchomail);
       },
       AreaKind::kEchomail, AreaStyle::kDual, "NETMAIL", "/fido/m/", 5, -1, -1},
      {"badmsg", [](AreaFormState& f) { ChooseKind(f, AreaKind::kBadmsg); }, AreaKind::kBadmsg, AreaStyle::kDual, "",
       "/fido/m/", 5, -1, -1},
      {"dupes", [](AreaFormState& f) { ChooseKind(f, AreaKind::kDuplicates); }, AreaKind::kDuplicates,
       AreaStyle::kDual, "DUPLICATES", "/fido/m/", 5, -1, -1},
      {"echomail", [](AreaFormState& f) { ChooseKind(f, AreaKind::kEchomail); }, AreaKind::kEchomail,
       AreaStyle::kDual, "FIDO.ECHO", "/fido/m/", 5, 1, -1},
      {"*.MSG sets the conference to 0", [](AreaFormState& f) { ChooseStyle(f, AreaStyle::kMsg); },
       AreaKind::kEchomail, AreaStyle::kMsg, "FIDO.ECHO", "/fido/m/", 0, 1, 0},
      {"Tarnwick clears the directory", [](AreaFormState& f) { ChooseStyle(f, AreaStyle::kTarnwick); },
       AreaKind::kEchomail, AreaStyle::kTarnwick, "FIDO.ECHO", "", 5, 1, 0},
      {"dual keeps both", [](AreaFormState& f) { ChooseStyle(f, AreaStyle::kDual); }, AreaKind::kEchomail,
       AreaStyle::kDual, "FIDO.ECHO", "/fido/m/", 5, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaFormState form = filled;
    c.choose(form);
    EXPECT_EQ(form.kind, c.kind);
    EXPECT_EQ(form.style, c.style);
    EXPECT_EQ(form.echoTag, c.echoTag);
    EXPECT_EQ(form.directory, c.directory);
    EXPECT_EQ(form.conference, c.conference);
    EXPECT_EQ(form.hub, c.hub);
    EXPECT_EQ(form.source, c.source);
  }
}

TEST(AreaForm, CompleteOnlyWithEveryValueTheKindAndStyleNeed) {
  using K = AreaKind;
  using S = AreaStyle;
  const struct {
    const char* name;
    AreaFormState state;
    bool complete;
  } cases[] = {
      {"echomail tarnwick", Form(K::kEchomail, S::kTarnwick, "A", 0, -1, 1, ""), true},
      {"echomail without a conference", Form(K::kEchomail, S::kTarnwick, "A", 0, -1, 0, ""), false},
      {"conference above 255", Form(K::kEchomail, S::kTarnwick, "A", 0, -1, 256, ""), false},
      {"echomail without a tag", Form(K::kEchomail, S::kTarnwick, "", 0, -1, 1, ""), false},
      {"echomail without a hub", Form(K::kEchomail, S::kTarnwick, "A", -1, -1, 1, ""), false},
      {"netmail *.MSG", Form(K::kNetmail, S::kMsg, "NETMAIL", -1, 0, 0, "/n/"), true},
      {"netmail without a source", Form(K::kNetmail, S::kMsg, "NETMAIL", -1, -1, 0, "/n/"), false},
      {"*.MSG without a directory", Form(K::kBadmsg, S::kMsg, "", -1, -1, 0, ""), false},
      {"dual needs the directory", Form(K::kBadmsg, S::kDual, "", -1, -1, 3, ""), false},
      {"dual needs the conference", Form(K::kBadmsg, S::kDual, "", -1, -1, 0, "/b/"), false},
      {"badmsg dual", Form(K::kBadmsg, S::kDual, "", -1, -1, 3, "/b/"), true},
      {"duplicates", Form(K::kDuplicates, S::kTarnwick, "DUPLICATES", -1, -1, 4, ""), true},
      {"kind not defined", Form(K::kUndefined, S::kTarnwick, "A", 0, 0, 1, ""), false},
      {"style not defined", Form(K::kBadmsg, S::kUndefined, "", -1, -1, 1, "/b/"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsComplete(c.state), c.complete) << c.name;
}

TEST(AreaForm, EchoTagIsUpperCaseWithoutTrailingBlanksAndUnique) {
  Config cfg = TwoAddressesTwoHubs();
  cfg.areas[0] = Area(AREA_STYLE_TW, 1, "FIDO.ECHO", 0);
  cfg.areas[1] = Area(AREA_STYLE_TW, 2, "OTHER.ECHO", 0);
  cfg.areaCount = 2;
  const struct {
    const char* typed;
    const char* previous;
    const char* tag;
    EchoTagCheck check;
  } cases[] = {
      {"new.echo ", "", "NEW.ECHO", EchoTagCheck::kAccepted},
      {"fido.echo", "", "FIDO.ECHO", EchoTagCheck::kDuplicate},
      {"fido.echo  ", "OTHER.ECHO", "FIDO.ECHO", EchoTagCheck::kDuplicate},
      {"Fido.Echo", "fido.echo", "FIDO.ECHO", EchoTagCheck::kAccepted},  // the area's own tag
      {"fido echo", "", "FIDO ECHO", EchoTagCheck::kHasBlank},
      {" lead", "", " LEAD", EchoTagCheck::kHasBlank},
      {"   ", "X", "", EchoTagCheck::kAccepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string tag = NormalEchoTag(c.typed);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(CheckEchoTag(cfg, tag, c.previous), c.check);
  }
}

TEST(AreaForm, ConferenceNumberChecks) {
  Config cfg = TwoAddressesTwoHubs();
  cfg.areas[0] = Area(AREA_STYLE_TW, 5, "FIDO.ECHO", 0);
  cfg.areas[1] = Area(AREA_STYLE_TW, 7, "OTHER.ECHO", 0);
  cfg.areaCount = 2;
  const struct {
    const char* name;
    int previous;
    int underEdit;
    int typed;
    ConferenceCheck check;
    int after;
  } cases[] = {
      {"new number", 0, -1, 9, ConferenceCheck::kAccepted, 9},
      {"another area's", 3, -1, 5, ConferenceCheck::kDuplicate, 0},
      {"the edited area's own", 9, 7, 7, ConferenceCheck::kKept, 7},
      {"unchanged", 9, -1, 9, ConferenceCheck::kKept, 9},
      {"zero", 9, -1, 0, ConferenceCheck::kKept, 0},
      {"300 for a new area", 0, -1, 300, ConferenceCheck::kOutOfRange, 0},
      {"300 keeps the previous", 12, 5, 300, ConferenceCheck::kOutOfRange, 12},
      {"255", 0, -1, 255, ConferenceCheck::kAccepted, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaFormState form;
    form.conference = c.previous;
    form.underEdit = c.underEdit;
    EXPECT_EQ(EnterConference(cfg, form, c.typed), c.check);
    EXPECT_EQ(form.conference, c.after);
  }
}

TEST(AreaForm, LoadedFromEachKindOfArea) {
  Config cfg = TwoAddressesTwoHubs();
  AreaEntry titled = Area(AREA_STYLE_TW | AOPT_NO_DUPE_CHECK | AOPT_FORCE_ALIAS, 5, "FIDO.ECHO", 1);
  titled.title = "Fido";
  titled.origin = "Our origin";
  const struct {
    const char* name;
    AreaEntry area;
    AreaKind kind;
    AreaStyle style;
    const char* echoTag;
    int conference;
    int underEdit;
    int hub;
    int source;
    uint16_t options;
  } cases[] = {
      {"echomail", titled, AreaKind::kEchomail, AreaStyle::kTarnwick, "FIDO.ECHO", 5, 5, 1, -1,
       AOPT_NO_DUPE_CHECK | AOPT_FORCE_ALIAS},
      {"netmail of the second address", Area(AREA_NETMAIL | AREA_STYLE_MSG, 0, "21:3/5.1", -1, "/n/"),
       AreaKind::kNetmail, AreaStyle::kMsg, "NETMAIL", 0, -1, -1, 1, 0},
      {"netmail of a deleted address", Area(AREA_NETMAIL | AREA_STYLE_TW, 3, "1:1/1.0"), AreaKind::kNetmail,
       AreaStyle::kTarnwick, "NETMAIL", 3, 3, -1, -1, 0},
      {"badmsg", Area(AREA_NETMAIL | AREA_STYLE_TW | AREA_STYLE_MSG, 4, "BADMSG", -1, "/b/"), AreaKind::kBadmsg,
       AreaStyle::kDual, "BADMSG", 4, 4, -1, -1, 0},
      {"duplicates", Area(AREA_STYLE_TW | AOPT_KEEP_CONTROL, 6, "DUPLICATES", 0), AreaKind::kDuplicates,
       AreaStyle::kTarnwick, "DUPLICATES", 6, 6, -1, -1, AOPT_KEEP_CONTROL},
      {"echomail of a hub not in the table", Area(AREA_STYLE_MSG, 0, "LOST.ECHO", 7, "/l/"), AreaKind::kEchomail,
       AreaStyle::kMsg, "LOST.ECHO", 0, -1, -1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaFormState form = LoadFromArea(cfg, c.area);
    EXPECT_EQ(form.kind, c.kind);
    EXPECT_EQ(form.style, c.style);
    EXPECT_EQ(form.echoTag, c.echoTag);
    EXPECT_EQ(form.conference, c.conference);
    EXPECT_EQ(form.underEdit, c.underEdit);
    EXPECT_EQ(form.hub, c.hub);
    EXPECT_EQ(form.source, c.source);
    EXPECT_EQ(form.options, c.options);
    EXPECT_EQ(form.directory, c.area.msgDirectory);
    EXPECT_EQ(form.title, c.area.title.value_or(""));
    EXPECT_EQ(form.origin, c.area.origin.value_or(""));
  }
  // The source of a netmail area whose address was deleted must be chosen
  // again before the form can be saved.
  AreaFormState lost = LoadFromArea(cfg, cases[2].area);
  EXPECT_FALSE(IsComplete(lost));
  lost.source = 0;
  EXPECT_TRUE(IsComplete(lost));
}

TEST(AreaForm, DeliveredAreaForEachKindAndStyle) {
  const Config cfg = TwoAddressesTwoHubs();
  using K = AreaKind;
  using S = AreaStyle;
  const struct {
    const char* name;
    AreaFormState state;
    uint16_t areatype;
    int conference;
    const char* tag;
    int hub;
    const char* dir;
  } cases[] = {
      {"echomail tarnwick, control lines kept, no dupe check",
       Form(K::kEchomail, S::kTarnwick, "FIDO.ECHO", 1, -1, 5, "", AOPT_KEEP_CONTROL | AOPT_NO_DUPE_CHECK), 0x0602, 5,
       "FIDO.ECHO", 1, ""},
      {"echomail *.MSG, the directory terminated", Form(K::kEchomail, S::kMsg, "M.ECHO", 0, -1, 0, "/fido/m"), 0x0004,
       0, "M.ECHO", 0, "/fido/m/"},
      {"echomail dual", Form(K::kEchomail, S::kDual, "D.ECHO", 0, -1, 8, "/d/"), 0x0006, 8, "D.ECHO", 0, "/d/"},
      {"netmail of the second address", Form(K::kNetmail, S::kTarnwick, "NETMAIL", -1, 1, 2, ""), 0x0003, 2,
       "21:3/5.1", -1, ""},
      {"badmsg *.MSG", Form(K::kBadmsg, S::kMsg, "", -1, -1, 0, "/bad/"), 0x0005, 0, "BADMSG", -1, "/bad/"},
      {"duplicates dual", Form(K::kDuplicates, S::kDual, "DUPLICATES", -1, -1, 9, "/dup/", 0xFF80), 0xFF86, 9,
       "DUPLICATES", -1, "/dup/"},
      {"stray bits below the options dropped", Form(K::kBadmsg, S::kTarnwick, "", -1, -1, 4, "", 0x0079), 0x0003, 4,
       "BADMSG", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AreaEntry area = DeliveredArea(cfg, c.state);
    EXPECT_EQ(area.areatype, c.areatype);
    EXPECT_EQ(area.conference, c.conference);
    EXPECT_EQ(area.tag, c.tag);
    EXPECT_EQ(area.hubs[0], c.hub);
    EXPECT_EQ(area.msgDirectory, c.dir);
    EXPECT_FALSE(area.title.has_value());
    EXPECT_FALSE(area.origin.has_value());
  }
  AreaFormState texts = Form(K::kBadmsg, S::kTarnwick, "", -1, -1, 4, "");
  texts.title = "Bad mail";
  texts.origin = "Our own origin";
  AreaEntry area = DeliveredArea(cfg, texts);
  EXPECT_EQ(area.title, "Bad mail");
  EXPECT_EQ(area.origin, "Our own origin");
}

TEST(AreaForm, NewAreaKeepsOnlyTheCustomOrigin) {
  AreaFormState form = LoadFromArea(TwoAddressesTwoHubs(), Area(AREA_STYLE_TW | AOPT_FORCE_ALIAS, 5, "FIDO", 1));
  form.origin = "Carried over";
  form.title = "Old";
  ClearForNewArea(form);
  EXPECT_EQ(form.origin, "Carried over");
  EXPECT_EQ(form.kind, AreaKind::kUndefined);
  EXPECT_EQ(form.style, AreaStyle::kUndefined);
  EXPECT_EQ(form.title, "");
  EXPECT_EQ(form.echoTag, "");
  EXPECT_EQ(form.conference, 0);
  EXPECT_EQ(form.hub, -1);
  EXPECT_EQ(form.underEdit, -1);
  EXPECT_EQ(form.options, 0);
}

}  // namespace
}  // namespace tw::config
