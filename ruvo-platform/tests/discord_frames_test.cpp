// The presence's pieces without a worker: frames on a socket pair, the
// activity object as the client receives it, the launcher's presence and the
// search for the client's socket.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "ruvo_cfg/endpoints.hpp"
#include "ruvo_platform/discord.hpp"
#include "ruvo_testing/env.hpp"
#include "ruvo_testing/fake_discord.hpp"
#include "ruvo_testing/fixtures.hpp"

namespace {

using namespace ruvo_platform::discord;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fake = ruvo_testing::discord;

// Both ends of one connection inside the test: write_frame gets ours, and drain reads theirs raw,
// so a test compares the exact bytes sent. Should socketpair fail, both members stay
// default-constructed and the ASSERT_TRUE on ours ends the test.
struct Pair {
  Socket ours, theirs;
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      ours = Socket(fds[0]);
      theirs = Socket(fds[1]);
    }
  }
  // Everything waiting on the other end, without blocking.
  std::string drain() const {
    std::string out;
    char chunk[65536];
    // MSG_DONTWAIT makes recv return -1 on an empty queue, which ends the loop just as 0 does at
    // the end of the stream. With nothing waiting the result is therefore an empty string, which
    // the refused frame below relies on.
    for (ssize_t n; (n = ::recv(theirs.fd(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) {
      out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
  }
};

TEST(DiscordFrame, WritesALittleEndianHeaderAndRefusesTooLargeWritingNothing) {
  Pair p;
  ASSERT_TRUE(p.ours);
  ASSERT_TRUE(write_frame(p.ours, kFrame, "{}"));
  EXPECT_EQ(p.drain(), ruvo_testing::bytes({1, 0, 0, 0, 2, 0, 0, 0, '{', '}'}));
  ASSERT_TRUE(write_frame(p.ours, kClose, ""));
  EXPECT_EQ(p.drain(), ruvo_testing::bytes({2, 0, 0, 0, 0, 0, 0, 0}));

  // Exactly kMaxPayload bytes still pass. The expected length bytes 00 00 01 00 are 65536 with the
  // lowest byte first, and the opcode has four different bytes, so a wrong byte order would show.
  // Writer and reader share a thread, so the whole frame has to fit into the socket's buffer
  // before drain runs.
  const std::string largest(kMaxPayload, 'x');
  ASSERT_TRUE(write_frame(p.ours, 0x01020304, largest));
  EXPECT_EQ(p.drain(), ruvo_testing::bytes({4, 3, 2, 1, 0x00, 0x00, 0x01, 0x00}) + largest);

  // 65537 bytes, one more than allowed. The refusal has to come before the header goes out, or the
  // peer would wait for a payload that never follows.
  const auto refused = write_frame(p.ours, kFrame, largest + "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(ruvo_cfg::err(refused.error()), "Discord frame too large");
  EXPECT_EQ(p.drain(), "") << "nothing of a refused frame is written";
}

TEST(DiscordFrame, DecodesFromTheFrontAndRefusesAnOversizedHeaderAtOnce) {
  // decode_frame works on the buffer itself: a whole frame is cut off its front, and left is what
  // must remain afterwards. For an unfinished frame left equals the buffer, so the bytes that come
  // later can complete it.
  struct Case {
    std::string buffer;
    std::optional<Frame> frame;  // none: nothing yet
    std::string left;
  };
  const std::string largest(kMaxPayload, 'y');
  // The second case ends inside the 8-byte header, the third has a whole header but two of three
  // payload bytes. With two frames in the buffer one call takes the first and leaves the second
  // for the next call.
  const Case cases[] = {
      {"", std::nullopt, ""},
      {fake::frame(1, "{}").substr(0, 7), std::nullopt, fake::frame(1, "{}").substr(0, 7)},
      {fake::header(1, 3) + "ab", std::nullopt, fake::header(1, 3) + "ab"},
      {fake::frame(2, ""), Frame{2, ""}, ""},
      {fake::frame(3, "ping") + fake::frame(1, "{}"), Frame{3, "ping"}, fake::frame(1, "{}")},
      {fake::frame(1, largest), Frame{1, largest}, ""},
  };
  for (const Case& c : cases) {
    std::string buffer = c.buffer;
    const auto got = decode_frame(buffer);
    ASSERT_TRUE(got) << c.buffer.size();
    // An unfinished frame is a successful result holding no frame. Only an error means that the
    // stream cannot be read on.
    EXPECT_EQ(*got, c.frame) << c.buffer.size();
    EXPECT_EQ(buffer, c.left) << c.buffer.size();
  }
  // Decided by the header alone, before any payload byte is there.
  for (const std::uint32_t length : {65537u, 0xFFFFFFFFu}) {
    // 65537 is the smallest length refused. 0xFFFFFFFF is the one where adding the 8 header bytes
    // in 32 bits would wrap round to 7 and look like a short frame that is already complete.
    std::string header = fake::header(1, length);
    const auto got = decode_frame(header);
    ASSERT_FALSE(got) << length;
    EXPECT_EQ(ruvo_cfg::err(got.error()), "Discord frame too large");
  }
}

TEST(DiscordFrame, NonceOnlyAsTextOfAnObject) {
  // A number is not turned into text, and null counts as absent. The array and the bare string
  // check that the kind of the value is looked at before the key, since a lookup by key throws on
  // anything but an object.
  const std::pair<json, std::optional<std::string>> cases[] = {
      {json::parse(R"({"nonce":"17","evt":null})"), "17"},
      {json::parse(R"({"nonce":17})"), std::nullopt},
      {json::parse(R"({"nonce":null})"), std::nullopt},
      {json::parse(R"({"evt":"READY"})"), std::nullopt},
      {json::parse(R"(["nonce","17"])"), std::nullopt},
      {json("17"), std::nullopt},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(nonce(message), expected) << message.dump();
}

// Fills in every optional part, so that the full form must show each key and the plain form has
// something to leave out.
Presence everything() {
  Presence p;
  p.details = "Line 7 to Hradec";
  p.state = "Stop 3 of 12";
  p.large_text = "Kelvara";
  p.small = SmallImage{"bus", "Solo 12"};
  p.party = Party{"lobby-1", 2, 8};
  p.buttons = {{"Get Kelvara", "https://kelvara.app"}, {"Join the Discord", "https://discord.gg/kelvara"}};
  return p;
}

// Keys come out in alphabetical order, because nlohmann's json keeps its objects sorted; the
// expected texts are written in that order. The replace handler puts a substitute character where
// dump would otherwise throw on invalid UTF-8.
std::string text_of(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(DiscordActivity, FullAndPlainFormsAsTheClientReadsThem) {
  // The picture name "logo" is put in by activity itself; the presence only gives the text beside
  // it. The plain form drops assets, buttons and party together and keeps the two lines and the
  // start time.
  EXPECT_EQ(text_of(activity(everything(), 1767225600, Form::full)),
            R"({"assets":{"large_image":"logo","large_text":"Kelvara","small_image":"bus","small_text":"Solo 12"},)"
            R"("buttons":[{"label":"Get Kelvara","url":"https://kelvara.app"},)"
            R"({"label":"Join the Discord","url":"https://discord.gg/kelvara"}],)"
            R"("details":"Line 7 to Hradec","party":{"id":"lobby-1","size":[2,8]},"state":"Stop 3 of 12",)"
            R"("timestamps":{"start":1767225600}})");
  EXPECT_EQ(text_of(activity(everything(), 1767225600, Form::plain)),
            R"({"details":"Line 7 to Hradec","state":"Stop 3 of 12","timestamps":{"start":1767225600}})");

  // Without the optional parts the full form keeps only the large picture.
  Presence bare;
  // An empty details disappears with its key, while an empty large_text stays as an empty string
  // beside the picture.
  bare.state = "s";
  EXPECT_EQ(text_of(activity(bare, 0, Form::full)),
            R"({"assets":{"large_image":"logo","large_text":""},"state":"s","timestamps":{"start":0}})");
}

// n copies of a text.
std::string times(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(unit);
  return out;
}

TEST(DiscordActivity, TextsAreCutByCharactersAndBlankLinesLeftOut) {
  // Two-, three- and four-byte characters, the cut falling right after each kind.
  const std::string mixed = times("ž€🚌a", 50);  // 200 characters
  Presence p;
  // One unit is four characters in 2 + 3 + 4 + 1 = 10 bytes, so the 200 characters take 500 bytes.
  // The limit of 120 characters leaves 30 units, or 300 bytes; a limit counted in bytes would
  // leave only 12 units.
  p.details = mixed;
  p.state = "   \t ";
  p.large_text = times("ř", 130);
  // 121 characters is one over the limit, so exactly one goes. Button labels have a limit of their
  // own, 32 characters, which cuts the 40 below.
  p.small = SmallImage{"k", times("€", 121)};
  p.buttons = {{times("Ö", 40), "https://a.example"}, {"short", "https://b.example"}};
  const json a = activity(p, 5, Form::full);
  EXPECT_EQ(a["details"], times("ž€🚌a", 30)) << "120 characters";
  EXPECT_FALSE(a.contains("state")) << "blank after trimming";
  EXPECT_EQ(a["assets"]["large_text"], times("ř", 120));
  EXPECT_EQ(a["assets"]["small_text"], times("€", 120));
  EXPECT_EQ(a["buttons"][0]["label"], times("Ö", 32));
  EXPECT_EQ(a["buttons"][1]["label"], "short");

  // Texts are cut, never trimmed; a blank details goes, a padded one stays as it is.
  Presence q;
  q.details = " ";
  q.state = "  two  ";
  const json b = activity(q, 5, Form::plain);
  EXPECT_FALSE(b.contains("details"));
  EXPECT_EQ(b["state"], "  two  ");

  // Bytes that start no character count one each; the cut stays inside the text.
  Presence r;
  // 0xC5 opens a two-byte character, but an x follows, so it counts as one by itself. The 120 kept
  // are a, b, that byte and 117 of the x, each one byte long, hence a size of 120.
  r.details = std::string("ab\xC5") + times("x", 200);
  EXPECT_EQ(activity(r, 5, Form::plain)["details"].get<std::string>().size(), 120u);
  r.details = "\xF0\x9F\x9A";  // a character cut short at the end of the text
  EXPECT_EQ(activity(r, 5, Form::plain)["details"].get<std::string>(), r.details);
}

TEST(DiscordPresence, TheLauncherPresenceOnlyWhenShownAndNoDriveIsAbout) {
  const auto& table = *ruvo_cfg::endpoints::current();
  struct Case {
    bool show, starting, playing, buttons;
    std::optional<std::size_t> buttons_shown;  // none: no presence
  };
  // The columns are show, starting, playing and buttons. Starting or playing alone is enough to
  // hide the presence, and switching the buttons off leaves the presence with an empty list.
  const Case cases[] = {
      {true, false, false, true, 2},       {true, false, false, false, 0}, {false, false, false, true, std::nullopt},
      {true, true, false, true, std::nullopt}, {true, false, true, true, std::nullopt},
      {true, true, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto p = Presence::for_launcher(c.show, c.starting, c.playing, c.buttons);
    ASSERT_EQ(p.has_value(), c.buttons_shown.has_value()) << c.show << c.starting << c.playing << c.buttons;
    if (!p) continue;
    EXPECT_EQ(p->details, "In launcher");
    EXPECT_EQ(p->state, "Preparing a drive");
    EXPECT_EQ(p->large_text, "Kelvara");
    EXPECT_FALSE(p->small);
    EXPECT_FALSE(p->party);
    ASSERT_EQ(p->buttons.size(), *c.buttons_shown);
    if (p->buttons.empty()) continue;
    EXPECT_EQ(p->buttons[0], (Button{"Get Kelvara", table.web_site}));
    EXPECT_EQ(p->buttons[1], (Button{"Join the Discord", table.discord_invite}));
  }
}

// Which of several fakes took the connection.
struct Listeners {
  // The position follows the order of the add calls, and taken() answers with that position, not
  // with the number in the socket's name.
  std::vector<std::unique_ptr<fake::FakeDiscord>> fakes;
  void add(const std::filesystem::path& folder, int number) {
    fake::FakeDiscord::Options o;
    o.number = number;
    o.scripts = {fake::Script{.ready = false}};
    fakes.push_back(std::make_unique<fake::FakeDiscord>(folder, o));
  }
  // The index of the one fake that was connected to; none when no or several were.
  std::optional<std::size_t> taken() {
    std::optional<std::size_t> which;
    for (std::size_t i = 0; i < fakes.size(); ++i) {
      // A connect on a Unix socket succeeds as soon as the kernel has queued it, which may be
      // before the fake accepts it. Settling first lets the record catch up.
      fakes[i]->settle();
      const std::size_t n = fakes[i]->record().connections.size();
      if (n == 0) continue;
      if (which || n != 1) return std::nullopt;
      which = i;
    }
    return which;
  }
};

// A socket file whose listener has gone: connecting to it is refused.
void left_behind(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // bind creates the file and close does not remove it, so the path outlives its socket. listen is
  // never called.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(DiscordConnect, EveryFolderIsTriedForANumberBeforeTheNextNumber) {
  // The folders are declared before the variables that name them, so they are destroyed after
  // them.
  ruvo_testing::TempDir runtime, temp, other;
  ruvo_testing::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().string());
  ruvo_testing::ScopedEnv tmpdir("TMPDIR", temp.path().string());
  ruvo_testing::ScopedEnv tmp("TMP", "");  // empty: skipped, never the working folder
  ruvo_testing::ScopedEnv tempvar("TEMP", (other / "missing").string());

  {
    Listeners l;
    l.add(runtime.path(), 1);
    l.add(temp.path(), 0);
    auto socket = connect();
    ASSERT_TRUE(socket);
    EXPECT_EQ(l.taken(), 1u) << "discord-ipc-0 in TMPDIR before discord-ipc-1 in XDG_RUNTIME_DIR";
  }
  {
    Listeners l;
    l.add(temp.path(), 0);
    l.add(runtime.path(), 0);
    auto socket = connect();
    ASSERT_TRUE(socket);
    EXPECT_EQ(l.taken(), 1u) << "XDG_RUNTIME_DIR first for the same number";
  }
  {
    // A socket file nobody listens at is passed over.
    Listeners l;
    // Numbers 0 and 1 fail in both folders: one path is refused, one is a plain file and the
    // others do not exist. The search must go on to number 2 instead of ending at the first error.
    l.add(temp.path(), 2);
    left_behind(runtime / "discord-ipc-0");
    ruvo_testing::write_file(runtime / "discord-ipc-1", "not a socket");
    auto socket = connect();
    ASSERT_TRUE(socket);
    EXPECT_EQ(l.taken(), 0u);
    std::filesystem::remove(runtime / "discord-ipc-0");
    std::filesystem::remove(runtime / "discord-ipc-1");
  }
  // A folder that does not exist is still listed, the empty TMP leaves no entry, and /tmp comes
  // last without any variable naming it.
  EXPECT_EQ(candidate_folders(), (std::vector<std::filesystem::path>{runtime.path(), temp.path(),
                                                                      other / "missing", "/tmp"}));
}

TEST(DiscordConnect, TheSocketHasBothTimeOutsSoAPeerThatNeverReadsCannotHoldAWrite) {
  ruvo_testing::TempDir folder;
  fake::FakeDiscord::Options o;
  o.scripts = {fake::Script{.ready = false, .never_read = true}};
  fake::FakeDiscord peer(folder.path(), o);
  auto socket = connect_in({folder.path()}, 100ms);
  ASSERT_TRUE(socket);
  // The peer's buffer fills; then a write gives up with an error instead of waiting.
  const std::string payload(kMaxPayload, 'z');
  bool failed = false;
  // The bound of 200 frames, about 13 MB, ends the loop should no write ever fail.
  for (int i = 0; i < 200 && !failed; ++i) failed = !write_frame(*socket, kFrame, payload);
  EXPECT_TRUE(failed);
  char byte = 0;
  // The result is -1 and not 0: the peer sends nothing but has not closed the connection, so only
  // the time-out can end this read.
  EXPECT_EQ(::recv(socket->fd(), &byte, 1, 0), -1) << "a read waits no longer than its time-out either";
}

}  // namespace
