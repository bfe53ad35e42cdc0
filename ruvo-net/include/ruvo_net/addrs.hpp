// IPv4 addresses as session codes carry them, and the kind of network an
// address belongs to (a VPN, the local network, the internet ...), which the
// description of a code shows beside each address.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ruvo_net::addrs {

struct Ipv4 {
  std::array<std::uint8_t, 4> octets{};  // first octet first

  [[nodiscard]] std::string text() const;  // "10.0.0.5"
  bool operator==(const Ipv4&) const = default;
};

struct SocketV4 {
  Ipv4 ip;
  std::uint16_t port = 0;

  [[nodiscard]] std::string text() const;  // "10.0.0.5:27015"
  bool operator==(const SocketV4&) const = default;
};

enum class AddressKind : std::uint8_t {
  hamachi = 0,
  radmin = 1,
  tailscale = 2,
  zerotier = 3,
  vpn = 4,
  lan = 5,
  internet = 6,
  virtual_machines = 7,
  link_local = 8,
};

// The label shown to the player: "Hamachi", "LAN", "internet" ...
std::string_view label(AddressKind kind);

// The kind of network of an address, told by its range and by the name of the
// network adapter it sits on (empty when unknown).
AddressKind classify(const Ipv4& ip, std::string_view adapter);

}  // namespace ruvo_net::addrs
