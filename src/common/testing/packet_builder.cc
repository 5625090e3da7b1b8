/*
 * Collects addresses, header choices, messages and raw strings, and encodes them only when Bytes
 * runs. Bytes writes the header, then the parts in the order they were added, then the ending zero
 * word, and applies the recorded damage last, so damage offsets count from the start of the whole
 * packet. Netmail copies the addresses into its message at once, while Header reads them when it
 * is called; From and To therefore have to come before the messages that should carry them.
 */
#include "common/testing/packet_builder.h"

#include <stdexcept>

#include "common/testing/fake_platform.h"

namespace tw::testing {
namespace {

FtnAddress Address(std::string_view text) {
  FtnAddress a{0, 0, 0, 0};
  // The address starts as zeros, so a point that the text leaves out is 0.
  if (ScanAddress(text, a) < 3) throw std::invalid_argument("bad address " + std::string(text));
  return a;
}

// Keeps the bit pattern of a negative number: -1 becomes 65535.
uint16_t U(int16_t v) { return static_cast<uint16_t>(v); }

}  // namespace

PacketBuilder::PacketBuilder() = default;

PacketBuilder& PacketBuilder::From(std::string_view address) {
  from_ = Address(address);
  return *this;
}

PacketBuilder& PacketBuilder::To(std::string_view address) {
  to_ = Address(address);
  return *this;
}

PacketBuilder& PacketBuilder::Type2Plus() {
  type_ = Type::kTwoPlus;
  return *this;
}

PacketBuilder& PacketBuilder::Type22() {
  type_ = Type::kTwoTwo;
  return *this;
}

PacketBuilder& PacketBuilder::TypeStoneage() {
  type_ = Type::kStoneage;
  return *this;
}

PacketBuilder& PacketBuilder::Product(uint8_t code, uint8_t revision) {
  product_ = code;
  revision_ = revision;
  return *this;
}

PacketBuilder& PacketBuilder::Message(const PackedMessage& msg) {
  parts_.emplace_back(msg);
  return *this;
}

PacketBuilder& PacketBuilder::Echo(std::string_view tag, std::string_view body) {
  // Echo("TEST", "Hello\r") gives the text "AREA:TEST\rHello\r".
  return Netmail("AREA:" + std::string(tag) + "\r" + std::string(body));
}

// Echo ends up here too, so both kinds start with the same fixed date, names and subject, which
// Date, ToName, FromName and Subject can replace afterwards.
PacketBuilder& PacketBuilder::Netmail(std::string_view body) {
  PackedMessage msg;
  msg.origNet = U(from_.net);
  msg.origNode = U(from_.node);
  msg.destNet = U(to_.net);
  msg.destNode = U(to_.node);
  msg.date = "07 Mar 26  14:03:09";
  msg.to = "All";
  msg.from = "Sender";
  msg.subject = "Test";
  msg.text = std::string(body);
  return Message(msg);
}

PacketBuilder& PacketBuilder::Raw(std::string_view bytes) {
  parts_.emplace_back(std::string(bytes));
  return *this;
}

// Searches backwards past Raw parts, so a setter called after Raw still changes the message before
// it. Throws when no message has been added. The reference points into parts_ and must not be kept
// across another addition.
PackedMessage& PacketBuilder::Last() {
  for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) {
    if (auto* msg = std::get_if<PackedMessage>(&*it)) return *msg;
  }
  throw std::logic_error("no message to change");
}

PacketBuilder& PacketBuilder::Subject(std::string_view subject) {
  Last().subject = subject;
  return *this;
}

PacketBuilder& PacketBuilder::ToName(std::string_view name) {
  Last().to = name;
  return *this;
}

PacketBuilder& PacketBuilder::FromName(std::string_view name) {
  Last().from = name;
  return *this;
}

PacketBuilder& PacketBuilder::Date(std::string_view date) {
  Last().date = date;
  return *this;
}

PacketBuilder& PacketBuilder::Attribute(uint16_t attribute) {
  Last().attribute = attribute;
  return *this;
}

PacketBuilder& PacketBuilder::MessageAddresses(uint16_t origNet, uint16_t origNode, uint16_t destNet,
                                               uint16_t destNode) {
  PackedMessage& m = Last();
  m.origNet = origNet;
  m.origNode = origNode;
  m.destNet = destNet;
  m.destNode = destNode;
  return *this;
}

PacketBuilder& PacketBuilder::NoEnd() {
  end_ = false;
  return *this;
}

PacketBuilder& PacketBuilder::SetByte(size_t offset, uint8_t value) {
  damage_.push_back({Damage::kByte, offset, value});
  return *this;
}

PacketBuilder& PacketBuilder::SetWord(size_t offset, uint16_t value) {
  damage_.push_back({Damage::kWord, offset, value});
  return *this;
}

PacketBuilder& PacketBuilder::Truncate(size_t size) {
  damage_.push_back({Damage::kTruncate, size, 0});
  return *this;
}

PacketHeader PacketBuilder::Header() const {
  PacketHeader h;
  h.origNode = U(from_.node);
  h.destNode = U(to_.node);
  h.year = 2026;
  // Months count from 0 here: 2 is March, which makes this the same moment as the date Netmail
  // writes.
  h.month = 2;
  h.day = 7;
  h.hour = 14;
  h.minute = 3;
  h.second = 9;
  h.packetType = 2;
  h.origNet = U(from_.net);
  h.destNet = U(to_.net);
  h.productLow = product_;
  h.revisionMajor = revision_;
  // This zone pair is filled in for every type; type 2+ adds a second pair below.
  h.origZone1 = U(from_.zone);
  h.destZone1 = U(to_.zone);
  switch (type_) {
    case Type::kTwoPlus:
      // The same capability word with its two bytes exchanged: 0x0001 becomes 0x0100.
      h.capabilitySwapped = 0x0100;
      h.capability = 0x0001;
      h.origZone = U(from_.zone);
      h.destZone = U(to_.zone);
      h.origPoint = U(from_.point);
      h.destPoint = U(to_.point);
      break;
    case Type::kTwoTwo:
      h.baud = 2;
      // The points take the place of the year and month set above: From("1:2/3.5") leaves 5 in
      // year.
      h.year = U(from_.point);
      h.month = U(to_.point);
      break;
    case Type::kStoneage:
      // A capability word without its swapped copy: no 2+ header.
      h.capability = 0x0001;
      break;
  }
  return h;
}

std::string PacketBuilder::Bytes() const {
  auto header = EncodePacketHeader(Header());
  std::string out(header.begin(), header.end());
  for (const auto& part : parts_) {
    if (const auto* msg = std::get_if<PackedMessage>(&part)) {
      auto bytes = EncodePackedMessage(*msg);
      out.append(bytes.begin(), bytes.end());
    } else {
      out += std::get<std::string>(part);
    }
  }
  if (end_) out.append(2, '\0');
  // Each step sees the result of the one before. Because at() throws std::out_of_range beyond the
  // end, a SetByte behind a Truncate must lie within the shortened packet.
  for (const Damage& d : damage_) {
    switch (d.kind) {
      case Damage::kByte:
        out.at(d.offset) = static_cast<char>(d.value);
        break;
      case Damage::kWord:
        // Low byte first: 0x1234 at offset 10 puts 34h at 10 and 12h at 11.
        out.at(d.offset) = static_cast<char>(d.value & 0xFF);
        out.at(d.offset + 1) = static_cast<char>(d.value >> 8);
        break;
      case Damage::kTruncate:
        // Truncate only shortens; a size at or above the current one changes nothing.
        if (d.offset < out.size()) out.resize(d.offset);
        break;
    }
  }
  return out;
}

// Walks parts_ as Bytes does and adds up the encoded sizes. Raw parts move the offset but are not
// counted in i: with a message, Raw("abc") and another message, MessageOffset(1) is the header
// size plus the first message's size plus 3.
size_t PacketBuilder::MessageOffset(size_t i) const {
  size_t offset = kPacketHeaderSize;
  size_t seen = 0;
  for (const auto& part : parts_) {
    if (const auto* msg = std::get_if<PackedMessage>(&part)) {
      if (seen++ == i) return offset;
      offset += EncodePackedMessage(*msg).size();
    } else {
      offset += std::get<std::string>(part).size();
    }
  }
  throw std::out_of_range("no such message");
}

void PacketBuilder::WriteTo(const std::string& path) const { WriteFileBytes(path, Bytes()); }

// The origin line repeats origin as given, while SEEN-BY and PATH carry only net and node:
// "1:2/3.4" gives "2/3" in both. The text needs a closing "\r" of its own if the origin line is to
// start on a new line.
std::string EchoText(std::string_view text, std::string_view origin) {
  FtnAddress a = Address(origin);
  return std::string(text) + " * Origin: A test system (" + std::string(origin) + ")\r" +
         "SEEN-BY: " + std::to_string(a.net) + "/" + std::to_string(a.node) + "\r" + "\x01PATH: " +
         std::to_string(a.net) + "/" + std::to_string(a.node) + "\r";
}

}  // namespace tw::testing
