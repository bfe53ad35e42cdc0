// `--cli join` through the program: what a typed join target means, by the
// networking rules, exactly as the page's join check shows it.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app_run.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_testing/session_encoder.hpp"

namespace {

using ruvo_testing::net::CodeForm;
using ruvo_testing::net::encode_session;

// The fixture gives the program a temporary folder as HOME. Its join() sends one typed text
// through a run of the program and hands back the two fields of the answer that the table below
// compares.
class CliJoin : public ::testing::Test {
 protected:
  // {"ok": ..., "text": ...} of one typed text.
  std::pair<bool, std::string> join(const std::string& text) {
    // dump() quotes and escapes the text, so its blanks, colons and slashes arrive inside one JSON
    // string.
    const auto run = app_test::run_app({"--cli", "join", nlohmann::json{{"text", text}}.dump()});
    EXPECT_EQ(run.code, 0) << text << ": " << run.err;
    // With exceptions off, output that is no JSON becomes a discarded value. That is no object
    // either, so the caller gets a failed pair with the raw output instead of a throw.
    const auto answer = nlohmann::json::parse(run.out, nullptr, /*allow_exceptions=*/false);
    if (!answer.is_object()) return {false, "no answer: " + run.out};
    // The default is null, which differs from an empty array, so an answer without "local" fails
    // here as well.
    EXPECT_EQ(answer.value("local", nlohmann::json()), nlohmann::json::array()) << text;
    return {answer.value("ok", false), answer.value("text", "")};
  }

  // home_ must stay declared before env_home_, whose initializer reads its path.
  ruvo_testing::TempDir home_;
  ruvo_testing::ScopedEnv env_home_{"HOME", home_.path().string()};
};

std::string neither(const std::string& entry) {
  return "the entry '" + entry +
         "' is neither a session code (RUVO-XXXX-…), an address (192.168.1.20 or 192.168.1.20:27015), a port, nor "
         "empty (search)";
}

TEST_F(CliJoin, EveryKindOfTextGetsItsSentence) {
  const std::string old_game = encode_session({17, {{10, 0, 0, 5}}, 27015, 9, CodeForm::masked_single});
  // Session 42 is 2A in hexadecimal, which the expected sentence shows padded with zeros.
  const std::string pair = encode_session({18, {{10, 0, 0, 5}, {25, 1, 2, 3}}, 27015, 42, CodeForm::masked_multi});
  // "0" and "65536" lie just outside the port range, and the twenty-digit number exceeds a signed
  // 64-bit integer yet must be repeated digit for digit. One hyphen inside the text turns the
  // refused ABCDEF into the computer name AB-CDEF, while a leading hyphen or an underscore is
  // refused.
  const struct {
    std::string text;
    bool ok;
    std::string said;
  } cases[] = {
      {" 27015 ", true, "a session hosted on this computer, port 27015"},
      {" auto ", true, "search the local network for a hosted session"},
      {old_game, false,
       "this code was made by a game with LAN protocol 17, this one speaks 18 - both players need the same version"},
      {" " + pair + " ", true, "session 00000000002A hosted at 10.0.0.5:27015 (LAN) or 25.1.2.3:27015 (Hamachi)"},
      {"0", false, "the number 0 is not a port (1 to 65535)"},
      {"65536", false, "the number 65536 is not a port (1 to 65535)"},
      {"12345678901234567890", false, "the number 12345678901234567890 is not a port (1 to 65535)"},
      {"fe80::1", true, "the host at fe80::1, ports 27015-27024"},
      {"ABCDEF", false, neither("ABCDEF")},
      {"AB-CDEF", true, "the computer named AB-CDEF, ports 27015-27024"},
      {"my_host", false, neither("my_host")},
      {"-x", false, neither("-x")},
      {"https://play.example/game/", true,
       "a server on the internet, reached over a WebSocket (wss://play.example/game/ws)"},
  };
  for (const auto& c : cases) {
    const auto [ok, said] = join(c.text);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(said, c.said) << c.text;
  }
}

}  // namespace
