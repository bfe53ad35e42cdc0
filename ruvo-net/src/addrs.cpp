/*
 * Puts IPv4 addresses into text and sorts them by the kind of network they belong to. The sorting
 * takes the first rule that fits, from the narrowest to the widest, and weighs both the address
 * and the lower-cased adapter name. A caller without an adapter name passes an empty one, and then
 * the address ranges alone decide.
 */
#include "ruvo_net/addrs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruvo_cfg/white_space.hpp"

namespace ruvo_net::addrs {

namespace {

bool contains_any(std::string_view name, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return name.find(w) != name.npos; });
}

}  // namespace

std::string Ipv4::text() const { return fmt::format("{}.{}.{}.{}", octets[0], octets[1], octets[2], octets[3]); }

std::string SocketV4::text() const { return fmt::format("{}:{}", ip.text(), port); }

std::string_view label(AddressKind kind) {
  switch (kind) {
    case AddressKind::hamachi: return "Hamachi";
    case AddressKind::radmin: return "Radmin VPN";
    case AddressKind::tailscale: return "Tailscale";
    case AddressKind::zerotier: return "ZeroTier";
    case AddressKind::vpn: return "VPN";
    case AddressKind::lan: return "LAN";
    case AddressKind::internet: return "internet";
    case AddressKind::virtual_machines: return "virtual machines";
    case AddressKind::link_local: return "link-local";
  }
  return "internet";
}

AddressKind classify(const Ipv4& ip, std::string_view adapter) {
  const std::string name = ruvo_cfg::ascii_lower(adapter);
  const unsigned a = ip.octets[0];
  const unsigned b = ip.octets[1];
  // This comes first, so 169.254.x.x is link-local whatever its adapter is called.
  if (a == 169 && b == 254) return AddressKind::link_local;
  if (a == 25 || name.find("hamachi") != name.npos || name.starts_with("ham")) return AddressKind::hamachi;
  if (a == 26 || name.find("radmin") != name.npos) return AddressKind::radmin;
  if (name.find("zerotier") != name.npos || name.starts_with("zt") || name.starts_with("feth")) {
    return AddressKind::zerotier;
  }
  if ((a == 100 && (b & 0xC0) == 64) || name.find("tailscale") != name.npos) return AddressKind::tailscale;
  if (contains_any(name, {"docker", "br-", "veth", "vboxnet", "virtualbox", "vmnet", "vmware", "vethernet", "hyper-v",
                          "virbr", "lxc", "lxd", "podman", "cni", "flannel", "bridge1", "vnic", "parallels", "wsl"})) {
    return AddressKind::virtual_machines;
  }
  if (contains_any(name, {"utun", "tun", "tap", "wg", "ppp", "ipsec", "wireguard", "openvpn", "vpn"})) {
    return AddressKind::vpn;
  }
  // The mask accepts 172.16 to 172.31: 20 & 0xF0 is 16, 32 & 0xF0 is 32.
  if (a == 10 || (a == 172 && (b & 0xF0) == 16) || (a == 192 && b == 168)) return AddressKind::lan;
  return AddressKind::internet;
}

}  // namespace ruvo_net::addrs
