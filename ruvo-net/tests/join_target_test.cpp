/*
 * Checks how typed join targets are read, from the sentence shown to the user down to the URLs and
 * the kind of network behind an address. The tests are tables: a row holds an input and the exact
 * answer, and a loop compares them without stopping at the first mismatch. Session codes are built
 * with the test encoder instead of being written out, so the expected sentences can be compared
 * with the encoder's inputs. No test here starts a server or asks the network itself.
 */
#include "ruvo_net/join_target.hpp"

#include <gtest/gtest.h>

#include "ruvo_net/addrs.hpp"
#include "ruvo_net/ws_urls.hpp"
#include "ruvo_testing/session_encoder.hpp"

namespace {

using ruvo_testing::net::CodeForm;
using ruvo_testing::net::encode_session;

// Folds value and error into one string, so a table column can hold either; the prefix keeps an
// error from passing for an answer with the same words.
std::string described(std::string_view text) {
  auto got = ruvo_net::join_target::describe_join(text);
  return got ? "ok: " + *got : "error: " + got.error().message;
}

const std::string kNeither =
    "the entry '{}' is neither a session code (RUVO-XXXX-…), an address (192.168.1.20 or 192.168.1.20:27015), a "
    "port, nor empty (search)";

// Puts the entry in by plain replacement, not by formatting, so braces in an entry would stay as
// they are. Only the first "{}" is replaced.
std::string neither(std::string_view entry) {
  std::string out = kNeither;
  out.replace(out.find("{}"), 2, entry);
  return "error: " + out;
}

TEST(DescribeJoin, EachKindOfTargetHasItsSentence) {
  const std::string search = "ok: search the local network for a hosted session";
  // Protocol 17 is one below the 18 this build speaks, which is enough for the code to be refused
  // with both numbers named.
  const std::string code17 = encode_session({17, {{10, 0, 0, 5}}, 27015, 9, CodeForm::masked_single});
  // Session 42 is hexadecimal 2A and is shown padded to twelve digits, 00000000002A. Its two
  // addresses show that each gets its own network label.
  const std::string pair = encode_session({18, {{10, 0, 0, 5}, {25, 1, 2, 3}}, 27015, 42, CodeForm::masked_multi});
  const std::string plain = encode_session({18, {{127, 0, 0, 1}}, 4000, 0xABCDEF123456, CodeForm::plain_single});
  const struct {
    std::string text;
    std::string answer;
  } cases[] = {
      {"", search},
      {" \t ", search},
      {"AUTO", search},
      {" Search ", search},
      {"discover", search},
      {"https://Example.com", "ok: a server on the internet, reached over a WebSocket (wss://example.com/ws)"},
      {"http://play.example:8080", "ok: a server on the internet, reached over a WebSocket (ws://play.example:8080/ws)"},
      {"abc.trycloudflare.com", "ok: a server on the internet, reached over a WebSocket (wss://abc.trycloudflare.com/ws)"},
      {"trycloudflare.com", "ok: the computer named trycloudflare.com, ports 27015-27024"},
      {"udp://host", "error: the part after ':' must be a port (1 to 65535), not '//host'"},
      {"udp://host:9", neither("udp://host:9")},
      {code17,
       "error: this code was made by a game with LAN protocol 17, this one speaks 18 - both players need the same "
       "version"},
      {pair, "ok: session 00000000002A hosted at 10.0.0.5:27015 (LAN) or 25.1.2.3:27015 (Hamachi)"},
      {" " + plain + " ", "ok: session ABCDEF123456 hosted at 127.0.0.1:4000 (internet)"},
      {"RUVO-ABCD",
       "error: a session code has 24, 32, 40 characters after RUVO- (this one has 4) - copy the whole code"},
      {"27015", "ok: a session hosted on this computer, port 27015"},
      {" 27015 ", "ok: a session hosted on this computer, port 27015"},
      {"0", "error: the number 0 is not a port (1 to 65535)"},
      {"65536", "error: the number 65536 is not a port (1 to 65535)"},
      {"12345678901234567890", "error: the number 12345678901234567890 is not a port (1 to 65535)"},
      {"192.168.1.20", "ok: the host at 192.168.1.20, ports 27015-27024"},
      {"192.168.1.20:27016", "ok: the host at 192.168.1.20:27016"},
      {"[::1]:27015", "ok: the host at [::1]:27015"},
      {"fe80::1", "ok: the host at fe80::1, ports 27015-27024"},
      {"localhost", "ok: the computer named localhost, ports 27015-27024"},
      {"LOCALHOST:27016", "ok: the computer named LOCALHOST, port 27016"},
      {"ABCDEF", neither("ABCDEF")},
      {"abcdef", "ok: the computer named abcdef, ports 27015-27024"},
      {"AB-CDE", "ok: the computer named AB-CDE, ports 27015-27024"},
      {"SERVER.LAN", "ok: the computer named SERVER.LAN, ports 27015-27024"},
      {"myhost:+27016", "ok: the computer named myhost, port 27016"},
      {"myhost:0", "error: the part after ':' must be a port (1 to 65535), not '0'"},
      {"myhost:65536", "error: the part after ':' must be a port (1 to 65535), not '65536'"},
      {"my_host", neither("my_host")},
      {"two words", neither("two words")},
      {"1234.5678", neither("1234.5678")},
      {std::string(254, 'a'), neither(std::string(254, 'a'))},
  };
  for (const auto& c : cases) EXPECT_EQ(described(c.text), c.answer) << c.text;
}

TEST(WsUrls, WebTargetsBecomeWebSocketUrlsAndHttpBases) {
  const struct {
    const char* text;
    const char* ws;    // nullptr: no target
    const char* base;
  } cases[] = {
      {"https://Example.COM", "wss://example.com/ws", "https://example.com"},
      {"HTTP://h:8080/", "ws://h:8080/ws", "http://h:8080"},
      {"https://h:443/game/", "wss://h/game/ws", "https://h/game"},
      {"http://h:80/a/ws/", "ws://h/a/ws", "http://h/a"},
      {"ws://h/abc?x=1#frag", "ws://h/abc?x=1", "http://h/abc"},
      {"ws://h/abc/", "ws://h/abc/", "http://h/abc"},
      {"wss://h/", "wss://h/ws", "https://h"},
      {"ws://h:443", "ws://h:443/ws", "http://h:443"},
      {"https://user:pw@h:8443/p", "wss://user:pw@h:8443/p/ws", "https://user:pw@h:8443/p"},
      {" abc.trycloudflare.com ", "wss://abc.trycloudflare.com/ws", "https://abc.trycloudflare.com"},
      {"a.b-c.TryCloudflare.com/x", "wss://a.b-c.trycloudflare.com/x/ws", "https://a.b-c.trycloudflare.com/x"},
      {"https://B\u00FCcher.example/", "wss://xn--bcher-kva.example/ws", "https://xn--bcher-kva.example"},
      {"https://\xFF\xFE/", nullptr, nullptr},
      {"trycloudflare.com", nullptr, nullptr},
      {"a_b.trycloudflare.com", nullptr, nullptr},
      {"a\\b.trycloudflare.com", nullptr, nullptr},
      {"example.com", nullptr, nullptr},
      {"udp://h", nullptr, nullptr},
      {"https://", nullptr, nullptr},
      {"https://h h", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto ws = ruvo_net::ws::urls::ws_url(c.text);
    const auto base = ruvo_net::ws::urls::http_base(c.text);
    // Both sides turn a missing value into "none", so a null pointer is never compared as text and
    // a mismatch prints readably.
    EXPECT_EQ(ws.value_or("none"), c.ws ? c.ws : "none") << c.text;
    EXPECT_EQ(base.value_or("none"), c.base ? c.base : "none") << c.text;
  }
}

TEST(WsUrls, StatusBasesOfAnAddress) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    V bases;
  } cases[] = {
      {"127.0.0.1:27015", V{"http://127.0.0.1:27015", "http://127.0.0.1:27025", "https://127.0.0.1"}},
      {"h:65530", V{"http://h:65530", "https://h", "http://h:27025"}},
      {"h:65525", V{"http://h:65525", "http://h:65535", "https://h", "http://h:27025"}},
      {"h:+80", V{"http://h:80", "http://h:90", "https://h", "http://h:27025"}},
      {"[::1]:27015", V{"http://[::1]:27015", "http://[::1]:27025", "https://[::1]"}},
      {"fe80::1", V{"http://[fe80::1]:27025", "https://[fe80::1]", "http://[fe80::1]"}},
      {"host", V{"http://host:27025", "https://host", "http://host"}},
      {" host/ws// ", V{"http://host:27025", "https://host", "http://host"}},
      {"host:", V{"http://host::27025", "https://host:", "http://host:"}},
      {"host:99999", V{"http://host:99999:27025", "https://host:99999", "http://host:99999"}},
      {":27015", V{"http://[:27015]:27025", "https://[:27015]", "http://[:27015]"}},
      {"https://x.example/", V{"https://x.example"}},
      {"a b", V{}},
      {"", V{}},
      {" / ", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(ruvo_net::ws::urls::web_bases(c.text), c.bases) << c.text;
}

TEST(Addrs, KindsOfNetwork) {
  using ruvo_net::addrs::AddressKind;
  const struct {
    ruvo_net::addrs::Ipv4 ip;
    const char* adapter;
    AddressKind kind;
  } cases[] = {
      {{{169, 254, 1, 1}}, "Hamachi", AddressKind::link_local},
      {{{25, 0, 0, 1}}, "", AddressKind::hamachi},
      {{{1, 2, 3, 4}}, "ham0", AddressKind::hamachi},
      {{{10, 2, 3, 4}}, "LogMeIn HAMACHI", AddressKind::hamachi},
      {{{26, 1, 1, 1}}, "", AddressKind::radmin},
      {{{10, 1, 1, 1}}, "Radmin VPN", AddressKind::radmin},
      {{{10, 1, 1, 1}}, "ZeroTier One", AddressKind::zerotier},
      {{{10, 1, 1, 1}}, "zt7nnig26", AddressKind::zerotier},
      {{{10, 1, 1, 1}}, "feth4", AddressKind::zerotier},
      {{{100, 64, 0, 1}}, "", AddressKind::tailscale},
      {{{100, 127, 255, 255}}, "", AddressKind::tailscale},
      {{{100, 128, 0, 1}}, "", AddressKind::internet},
      {{{10, 0, 0, 1}}, "tailscale0", AddressKind::tailscale},
      {{{172, 17, 0, 1}}, "docker0", AddressKind::virtual_machines},
      {{{172, 20, 0, 1}}, "vEthernet (WSL)", AddressKind::virtual_machines},
      {{{10, 8, 0, 2}}, "tun0", AddressKind::vpn},
      {{{10, 8, 0, 2}}, "wg0", AddressKind::vpn},
      {{{10, 0, 0, 1}}, "eth0", AddressKind::lan},
      {{{172, 16, 0, 1}}, "", AddressKind::lan},
      {{{172, 31, 255, 1}}, "", AddressKind::lan},
      {{{172, 32, 0, 1}}, "", AddressKind::internet},
      {{{192, 168, 0, 1}}, "", AddressKind::lan},
      {{{127, 0, 0, 1}}, "", AddressKind::internet},
      {{{8, 8, 8, 8}}, "", AddressKind::internet},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ruvo_net::addrs::classify(c.ip, c.adapter), c.kind) << c.ip.text() << " " << c.adapter;
  }
  // Labels are text for people, so they are checked apart from the classification.
  EXPECT_EQ(ruvo_net::addrs::label(AddressKind::radmin), "Radmin VPN");
  EXPECT_EQ(ruvo_net::addrs::label(AddressKind::virtual_machines), "virtual machines");
  EXPECT_EQ(ruvo_net::addrs::label(AddressKind::link_local), "link-local");
}

}  // namespace
