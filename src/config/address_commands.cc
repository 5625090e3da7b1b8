// The own address list: add, delete, choose the primary, and the pick list
// that the other screens choose own addresses from.

#include <algorithm>

#include "common/config/ftn_address.h"
#include "config/command_helpers.h"

namespace tw::config {
namespace {

int ListSize(Editor& ed) { return std::clamp(ed.cfg().akaCount, 0, kMaxAddresses); }

// The address form; true and the address when it was completed with zone,
// net and node.
bool AddressForm(Editor& ed, FtnAddress& address) {
  const int height = 8;
  const int width = 23;
  int window = OpenPopup(ed, 7, 22, height, width);
  Screen& screen = ed.screen();
  DrawFrame(screen, window, height, width, FrameStyle::kSingle, kBrightWhite, " Address Definition ");
  screen.Put(window, 2, 4, "Zone: ", kLightGrey);
  screen.Put(window, 3, 5, "Net: ", kLightGrey);
  screen.Put(window, 4, 4, "Node: ", kLightGrey);
  screen.Put(window, 5, 3, "Point: ", kLightGrey);
  std::vector<Field> fields = {
      {2, 10, "999", "The Zone portion of this address", ""},
      {3, 10, "99999", "The Net portion of this address", ""},
      {4, 10, "99999", "The Node portion of this address", ""},
      {5, 10, "999", "The Point portion of this address (optional)", ""},
  };
  // An incomplete address is no address: the form ends and adds nothing.
  // A number that does not fit an address part is refused.
  auto check = [](const std::vector<Field>& f) -> std::optional<Refusal> {
    for (size_t i = 0; i < f.size(); ++i) {
      if (DigitsValue(f[i].text, 32767) < 0) {
        return Refusal{" Invalid Address ", {"Zone, net, node and point", "must be 0 to 32767."}, i};
      }
    }
    return std::nullopt;
  };
  bool completed = RunForm(ed.desk, window, fields, check);
  screen.Close(window);
  if (!completed || !HasDigits(fields[0].text) || !HasDigits(fields[1].text) || !HasDigits(fields[2].text)) {
    return false;
  }
  address.zone = static_cast<int16_t>(DigitsValue(fields[0].text, 32767));
  address.net = static_cast<int16_t>(DigitsValue(fields[1].text, 32767));
  address.node = static_cast<int16_t>(DigitsValue(fields[2].text, 32767));
  address.point = static_cast<int16_t>(DigitsValue(fields[3].text, 32767));
  return true;
}

}  // namespace

int PickAddress(Editor& ed) {
  int count = ListSize(ed);
  if (count == 0) {
    MessageBox(ed.desk, " Invalid Selection ", {"No Addresses have been defined!"});
    return -1;
  }
  std::vector<Choice> choices;
  for (int i = 0; i < count; ++i) choices.push_back({FormatAddress(ed.cfg().addresses[static_cast<size_t>(i)]), ""});
  const char* title = " Defined Addresses ";
  int height = PickListHeight(choices);
  int width = PickListWidth(title, choices);
  return PickList(ed.desk, PlacePopup(ed.anchor, height, width), title, choices);
}

int AddAddress(Editor& ed) {
  Config& cfg = ed.cfg();
  if (ListSize(ed) >= kMaxAddresses) {
    MessageBox(ed.desk, "Limit Exceeded",
               {"You have defined the maximum number of addresses", "already. You must delete an address first"});
  } else {
    FtnAddress address;
    if (AddressForm(ed, address)) {
      cfg.akaCount = ListSize(ed);
      CopyAddress(cfg.addresses[static_cast<size_t>(cfg.akaCount)], address);
      ++cfg.akaCount;
    }
  }
  ed.desk.ShowPrimary(cfg);
  return kStayInMenu;
}

int ChoosePrimary(Editor& ed) {
  Config& cfg = ed.cfg();
  int chosen = PickAddress(ed);
  if (chosen > 0) {
    FtnAddress& primary = cfg.addresses[0];
    FtnAddress& other = cfg.addresses[static_cast<size_t>(chosen)];
    if (primary.zone == -1) {
      MessageBox(ed.desk, " System Error ", {" Please report error "});
    } else {
      std::swap(primary, other);
    }
  }
  ed.desk.ShowPrimary(cfg);
  return kStayInMenu;
}

int DeleteAddress(Editor& ed) {
  Config& cfg = ed.cfg();
  for (;;) {
    int chosen = PickAddress(ed);
    if (chosen < 0) return kStayInMenu;
    const FtnAddress address = cfg.addresses[static_cast<size_t>(chosen)];
    bool inUse = false;
    for (int h = 0; h < std::clamp(cfg.hubCount, 0, kMaxHubs); ++h) {
      const HubEntry& hub = cfg.hubs[static_cast<size_t>(h)];
      if (SameAddress(hub.YourAdd, address)) {
        MessageBox(ed.desk, " Invalid Selection ",
                   {" This address is in use in the Hub", hub.name, "You cannot delete an address in use."});
        inUse = true;
      }
    }
    if (inUse) continue;
    if (!IsYes(MessageBox(ed.desk, " Query ", {FormatAddress(address), "Delete? (Y/N)"}))) continue;
    if (SameAddress(address, cfg.addresses[0])) MessageBox(ed.desk, " Warning ", {" This is your Primary Address "});
    int count = ListSize(ed);
    for (int i = chosen; i + 1 < count; ++i) {
      cfg.addresses[static_cast<size_t>(i)] = cfg.addresses[static_cast<size_t>(i + 1)];
    }
    cfg.addresses[static_cast<size_t>(count - 1)] = FtnAddress{};
    cfg.akaCount = count - 1;
    ed.desk.ShowPrimary(cfg);
    return kStayInMenu;
  }
}

}  // namespace tw::config
