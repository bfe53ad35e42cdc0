#include <gtest/gtest.h>

#include "ruvo_launcher_lib/drives/redact.hpp"
#include "ruvo_testing/env.hpp"

using namespace ruvo_launcher_lib::crash;
using ruvo_testing::ScopedEnv;

TEST(Redact, RemovesHomeUserDriverPlayerAndChat) {
  struct Case {
    std::optional<std::string> home;
    std::string text, expected;
  };
  const Case cases[] = {
      // home folder, only where it is not part of a longer name
      {"/home/al", "/home/al/x", "~/x"},
      {"/home/al//", "open /home/al", "open ~"},
      {"/home/al", "/home/alice/x", "/home/<user>/x"},
      {"/home/al", "/home/al_b\n/home/al-c", "/home/<user>\n/home/<user>"},
      {std::nullopt, "/home/a b/x", "/home/<user>/x"},  // up to a slash, blanks belong to the name
      {"/home/al", "/home/al\xC3\xA9/x", "/home/<user>/x"},  // é continues the name
      {"/home/al", "/home/al.cfg", "~.cfg"},
      {"/ab", "/ab/x", "/ab/x"},  // under 4 bytes: not used
      {"C:\\Users\\Jane", "a C:\\\\Users\\\\Jane\\\\x b C:/Users/Jane/y c C:\\Users\\Jane\\z", "a ~\\\\x b ~/y c ~\\z"},
      // user names in home paths
      {std::nullopt, "C:\\Users\\Jane Doe\\Documents", "C:\\Users\\<user>\\Documents"},
      {std::nullopt, "/home/jane is here", "/home/<user> is here"},
      {std::nullopt, "cd /HOME/Jane/x", "cd /HOME/<user>/x"},
      {std::nullopt, "\"/users/bob\" x", "\"/users/<user>\" x"},
      {std::nullopt, "C:\\\\Users\\\\Max\\\\x", "C:\\\\Users\\\\<user>\\\\x"},
      {std::nullopt, "/home//x /home/", "/home//x /home/"},
      // driver files
      {std::nullopt, "Drivers\\Max.rdr", "Drivers\\<driver>.rdr"},
      {std::nullopt, "drivers\\\\Max Muster.RDR ok", "drivers\\\\<driver>.RDR ok"},
      {std::nullopt, "Drivers/readme.txt", "Drivers/readme.txt"},
      {std::nullopt, "Drivers/.rdr", "Drivers/.rdr"},
      {std::nullopt, "x/drivers/drivers/Ann.rdr", "x/drivers/drivers/<driver>.rdr"},
      // players
      {std::nullopt, "connected to 'O'Neil' at 10.0.0.2", "connected to '<player>' at 10.0.0.2"},
      {std::nullopt, "LAN: 'Bob' joined", "LAN: '<player>' joined"},
      {std::nullopt, "lan: 'Bo'b's name' is odd", "lan: '<player>' is odd"},  // last apostrophe of the line
      {std::nullopt, "lan: 'nobody\n' at", "lan: 'nobody\n' at"},             // no end within the line
      {std::nullopt, "player 12 'Bob' left", "player 12 '<player>' left"},
      {std::nullopt, "player 3 '' left", "player 3 '<player>' left"},
      {std::nullopt, "player one 'Bob' left", "player one 'Bob' left"},
      {std::nullopt, "player 4 'Ann' (session 9) and player 5 'Ed': hi",
       "player 4 '<player>' (session 9) and player 5 '<player>': hi"},
      // chat lines; CR LF becomes LF, a last LF stays
      {std::nullopt, "12:00 LAN chat Bob: hi", "12:00 LAN chat (left out of the report)"},
      {std::nullopt, "a\r\n[x] LAN chat: secret\r\nb\n", "a\n[x] LAN chat (left out of the report)\nb\n"},
      // the engine's command line carries the player's name and the address joined
      {std::nullopt, "] command line: --map M --lan-name Bob --lan-join \"RUVO-1 x\" --lan-ws-fallback ws://h:1 --x",
       "] command line: --map M --lan-name <player> --lan-join <address> --lan-ws-fallback <address> --x"},
      {std::nullopt, "--lan-names Bob --lan-join", "--lan-names Bob --lan-join"},
  };
  for (const Case& c : cases) EXPECT_EQ(redact_with(c.text, c.home), c.expected) << c.text;
}

TEST(Redact, HomeComesFromUserProfileThenHome) {
  {
    ScopedEnv profile("USERPROFILE", std::nullopt);
    ScopedEnv home("HOME", "/home/al");
    EXPECT_EQ(redact("/home/al/x"), "~/x");
  }
  {
    ScopedEnv profile("USERPROFILE", "C:\\Users\\Jane");
    ScopedEnv home("HOME", "/home/al");
    EXPECT_EQ(redact("C:/Users/Jane/a /home/al/b"), "~/a /home/<user>/b");
  }
  {
    ScopedEnv profile("USERPROFILE", "C:\\Users\\J\xFF");  // not UTF-8: counts as unset
    ScopedEnv home("HOME", "/srv/player");
    EXPECT_EQ(redact("/srv/player/x"), "~/x");
  }
}

TEST(Redact, QuotedNameEndsAtTheEarliestClosing) {
  EXPECT_EQ(quoted_name_end("Bob' at x' left"), 3u);
  EXPECT_EQ(quoted_name_end("it's' here'\nnext' at"), 10u);
  EXPECT_EQ(quoted_name_end("no end\r' at"), std::nullopt);
}
