#pragma once
// Packets for tests, built field by field and damaged on purpose:
//
//   PacketBuilder().From("1:2/3").To("1:2/4").Type2Plus()
//       .Echo("TEST", "Hello\r").Netmail("Hi\r").Bytes();
//
// Messages go from the packet's origin to its destination unless changed.
// The finished bytes can be damaged with SetByte, SetWord and Truncate,
// applied in the order given.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/config/ftn_address.h"
#include "common/packet/packed_message.h"
#include "common/packet/packet_header.h"

namespace tw::testing {

class PacketBuilder {
 public:
  PacketBuilder();

  // The packet's addresses ("zone:net/node.point"), placed where the type
  // keeps them.
  PacketBuilder& From(std::string_view address);
  PacketBuilder& To(std::string_view address);
  PacketBuilder& Type2Plus();  // the default
  PacketBuilder& Type22();
  PacketBuilder& TypeStoneage();
  PacketBuilder& Product(uint8_t code, uint8_t revision);

  // A message whose text is "AREA:<tag>\r" followed by body.
  PacketBuilder& Echo(std::string_view tag, std::string_view body);
  // A message whose text is body.
  PacketBuilder& Netmail(std::string_view body);
  PacketBuilder& Message(const PackedMessage& msg);
  // Bytes placed as they are behind the messages added so far.
  PacketBuilder& Raw(std::string_view bytes);

  // Change the message added last.
  PacketBuilder& Subject(std::string_view subject);
  PacketBuilder& ToName(std::string_view name);
  PacketBuilder& FromName(std::string_view name);
  PacketBuilder& Date(std::string_view date);
  PacketBuilder& Attribute(uint16_t attribute);
  PacketBuilder& MessageAddresses(uint16_t origNet, uint16_t origNode, uint16_t destNet,
                                  uint16_t destNode);

  // Leaves out the zero word that ends the packet.
  PacketBuilder& NoEnd();

  PacketBuilder& SetByte(size_t offset, uint8_t value);
  PacketBuilder& SetWord(size_t offset, uint16_t value);
  PacketBuilder& Truncate(size_t size);

  // The header as it will be written (addresses filled in by type).
  PacketHeader Header() const;
  std::string Bytes() const;
  // Where message i (0 for the first) starts in Bytes(), before damage.
  size_t MessageOffset(size_t i) const;
  void WriteTo(const std::string& path) const;

 private:
  PackedMessage& Last();

  enum class Type { kTwoPlus, kTwoTwo, kStoneage };
  Type type_ = Type::kTwoPlus;
  FtnAddress from_{1, 2, 3, 0};
  FtnAddress to_{1, 2, 4, 0};
  uint8_t product_ = 0x70;
  uint8_t revision_ = 2;
  std::vector<std::variant<PackedMessage, std::string>> parts_;
  bool end_ = true;
  struct Damage {
    enum Kind { kByte, kWord, kTruncate } kind;
    size_t offset;
    uint16_t value;
  };
  std::vector<Damage> damage_;
};

// A usual echomail body: text, the origin line with origin's address, a
// SEEN-BY and a PATH line.
std::string EchoText(std::string_view text, std::string_view origin);

}  // namespace tw::testing
