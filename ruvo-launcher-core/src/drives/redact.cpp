/*
 * Takes personal details out of text meant for a report: home folder, user and driver names,
 * player names, chat and LAN addresses. redact finds the home folder and redact_with runs the
 * passes one after another, each on the result of the last. The passes share one pattern: `from`
 * is where the search goes on and `copied` is the end of the input already written, so a skipped
 * match is copied later with the text around it.
 */
#include "ruvo_launcher_lib/drives/redact.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "ruvo_cfg/codepage.hpp"
#include "ruvo_cfg/white_space.hpp"

namespace ruvo_launcher_lib::crash {

namespace {

using Prefixes = std::vector<std::string_view>;

// A letter or digit in Unicode's sense, "_" or "-": the character continues a
// name, so a home-folder match followed by it is a longer name, not the home.
bool continues_name(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const char c = text[at];
  if (c == '_' || c == '-') return true;
  UChar32 cp = 0;
  auto i = static_cast<int32_t>(at);
  // A malformed byte sequence yields a negative value and does not continue a name, so the match
  // before it is still replaced.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), cp);
  if (cp < 0) return false;
  return u_isUAlphabetic(cp) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

// Every occurrence of `what` (left to right, not overlapping) becomes `by`,
// unless it is directly followed by a character that continues a name.
std::string replace_whole(std::string_view text, std::string_view what, std::string_view by) {
  // `what` must not be empty, or the search would find the same place forever. With "/home/bob" as
  // `what`, "/home/bob/x" becomes "~/x" while "/home/bobby" is left for the user-name pass.
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  std::size_t copied = 0;
  while (true) {
    const std::size_t at = text.find(what, from);
    if (at == std::string_view::npos) break;
    from = at + what.size();
    if (continues_name(text, from)) continue;
    out.append(text.substr(copied, at - copied));
    out.append(by);
    copied = from;
  }
  out.append(text.substr(copied));
  return out;
}

// Used to spell the home folder with other separators; `to` may be longer than one character.
std::string replaced_chars(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from) {
      out.append(to);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

struct Found {
  std::size_t at;
  std::size_t size;
};

// The earliest prefix at or after `from` in the lower-cased text; at one
// position the longest prefix wins.
std::optional<Found> earliest(std::string_view lowered, std::size_t from, const Prefixes& prefixes) {
  std::optional<Found> best;
  for (std::string_view p : prefixes) {
    const std::size_t at = lowered.find(p, from);
    if (at == std::string_view::npos) continue;
    // Length matters for "drivers\\" with one or two backslashes in the text: both prefixes match
    // at the same place, and after the shorter one the rest would begin with a separator and hold
    // no name.
    if (!best || at < best->at || (at == best->at && p.size() > best->size)) best = Found{at, p.size()};
  }
  return best;
}

// Given the text after a prefix, the length of the name to replace (0 for
// none) and how far to skip before searching again.
struct Segment {
  std::size_t name;
  std::size_t skip;
};
using SegmentRule = Segment (*)(std::string_view rest);

// Drives the prefix-and-name replacements: each name found after a prefix (in
// any ASCII letter case) is written as `by`.
std::string replace_segments(std::string_view text, const Prefixes& prefixes, SegmentRule rule,
                             std::string_view by) {
  // Only ASCII letters change, so positions found here also hold in `text`. The prefixes have to
  // be given in lower case.
  const std::string lowered = ruvo_cfg::ascii_lower(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  std::size_t copied = 0;
  while (auto found = earliest(lowered, from, prefixes)) {
    const std::size_t begin = found->at + found->size;
    const Segment seg = rule(text.substr(begin));
    if (seg.name > 0) {
      out.append(text.substr(copied, begin - copied));
      out.append(by);
      copied = begin + seg.name;
    }
    // Moves past the prefix at least, so the loop ends. A skip of 0 lets a prefix directly behind
    // be found: in "drivers/drivers/bob.rdr" the second one leads to the name.
    from = begin + seg.skip;
  }
  out.append(text.substr(copied));
  return out;
}

// "new user/docs" gives 8, everything up to the separator. When a quote, a line end or the end of
// the text comes first, the name stops at white space: "bob is" gives 3.
Segment user_segment(std::string_view rest) {
  const std::size_t stop = rest.find_first_of("\\/\"\n\r");
  std::size_t name = 0;
  if (stop != std::string_view::npos && (rest[stop] == '\\' || rest[stop] == '/')) {
    name = stop;  // a folder name may hold blanks
  } else {
    const std::size_t limit = stop == std::string_view::npos ? rest.size() : stop;
    while (name < limit && ruvo_cfg::white_space_at(rest, name) == 0) ++name;
  }
  return {name, name};
}

// The name must be followed by ".rdr" before the line, the quote or the folder ends; the extension
// itself stays, so "bob.RDR" becomes "<driver>.RDR". Otherwise nothing is replaced.
Segment driver_segment(std::string_view rest) {
  const std::size_t stop = std::min(rest.find_first_of("\n\r\"/\\"), rest.size());
  const std::size_t rdr = ruvo_cfg::ascii_lower(rest.substr(0, stop)).find(".rdr");
  if (rdr == std::string::npos) return {0, 0};
  return {rdr, rdr};
}

// The prefixes for this rule end in the opening apostrophe, so `rest` starts with the name itself.
Segment player_segment(std::string_view rest) {
  const auto end = quoted_name_end(rest);
  if (!end) return {0, 0};
  return {*end, *end};
}

// "player 12 'Bob'": digits, a blank and an apostrophe after "player "; the
// name is replaced even when empty, so it cannot go through replace_segments.
std::string replace_numbered_players(std::string_view text) {
  constexpr std::string_view kPlayer = "player ";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  std::size_t copied = 0;
  while (true) {
    const std::size_t at = text.find(kPlayer, from);
    if (at == std::string_view::npos) break;
    from = at + kPlayer.size();
    std::size_t i = from;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // At least one digit is required. "player 12 'Bob' left" becomes "player 12 '<player>' left",
    // both apostrophes kept.
    if (i == from || text.substr(i, 2) != " '") continue;
    const std::size_t begin = i + 2;
    const auto end = quoted_name_end(text.substr(begin));
    if (!end) continue;
    out.append(text.substr(copied, begin - copied));
    out.append("<player>");
    copied = begin + *end;
    from = copied;
  }
  out.append(text.substr(copied));
  return out;
}

// Works line by line and keeps what stands before the chat mark: "12:00 LAN chat Bob: hi" becomes
// "12:00 LAN chat (left out of the report)".
std::string cut_chat(std::string_view text) {
  constexpr std::string_view kChat = "LAN chat";
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    // Windows line ends come out as a plain line feed.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The line feed goes before each line but the first, so the one that ends the text is not
    // written in the loop and is added after it.
    if (!first) out.push_back('\n');
    first = false;
    const std::size_t chat = line.find(kChat);
    if (chat != std::string_view::npos) {
      out.append(line.substr(0, chat + kChat.size()));
      out.append(" (left out of the report)");
    } else {
      out.append(line);
    }
    start = end + 1;
  }
  if (!text.empty() && text.back() == '\n') out.push_back('\n');
  return out;
}

// The engine's command line names the player and the address joined; a report
// pasted into a public issue must not carry them.
std::string hide_lan_values(std::string_view text) {
  struct Flag {
    std::string_view name, by;
  };
  constexpr std::array<Flag, 3> kFlags = {
      {{"--lan-name", "<player>"}, {"--lan-join", "<address>"}, {"--lan-ws-fallback", "<address>"}}};
  std::string out(text);
  for (const Flag& f : kFlags) {
    std::size_t from = 0;
    while (true) {
      const std::size_t at = out.find(f.name, from);
      if (at == std::string::npos) break;
      std::size_t i = at + f.name.size();
      from = i;
      // The flag must end here: "--lan-names" is a different word and is passed over.
      if (i >= out.size() || (out[i] != ' ' && out[i] != '=')) continue;
      ++i;
      while (i < out.size() && out[i] == ' ') ++i;
      std::size_t end = i;
      // command_text puts arguments with blanks in double quotes, so a quoted value is replaced
      // with its quotes: --lan-name "Big Bob" becomes --lan-name <player>. Without a closing quote
      // the value runs to the end of the line or text.
      if (i < out.size() && out[i] == '"') {
        end = out.find_first_of("\"\n\r", i + 1);
        end = end == std::string::npos ? out.size() : (out[end] == '"' ? end + 1 : end);
      } else {
        while (end < out.size() && ruvo_cfg::white_space_at(out, end) == 0) ++end;
      }
      // The flag has no value, as when the line ends after it.
      if (end == i) continue;
      out.replace(i, end - i, f.by);
      // Continues behind the inserted text, since the string is edited in place.
      from = i + f.by.size();
    }
  }
  return out;
}

std::optional<std::string> utf8_var(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string value(v);
  // A value that decoding as UTF-8 would alter is treated as unset.
  if (ruvo_cfg::codepage::decode_as(ruvo_cfg::CodePage::Utf8, value) != value) return std::nullopt;
  return value;
}

}  // namespace

// Gives the position of the closing apostrophe, which is also the name's length. Names may contain
// apostrophes, so the earliest known continuation decides: "D'oh' left" gives 4, not 1. Failing
// that it is the last apostrophe on the line, and none if there is no apostrophe.
std::optional<std::size_t> quoted_name_end(std::string_view after_quote) {
  const std::string_view line = after_quote.substr(0, std::min(after_quote.find_first_of("\n\r"), after_quote.size()));
  constexpr std::array<std::string_view, 8> kClosings = {"' (session ", "' at ", "' left",   "' joined",
                                                         "' is back",   "' shows ", "' in ", "': "};
  std::optional<std::size_t> best;
  for (std::string_view c : kClosings) {
    const std::size_t at = line.find(c);
    if (at != std::string_view::npos && (!best || at < *best)) best = at;
  }
  if (best) return best;
  const std::size_t last = line.rfind('\'');
  if (last == std::string_view::npos) return std::nullopt;
  return last;
}

// The home folder goes first: the user-name pass would otherwise break up its path, and it would
// no longer match as a whole.
std::string redact_with(std::string_view text, const std::optional<std::string>& home) {
  std::string out(text);
  if (home) {
    std::string h = *home;
    while (!h.empty() && (h.back() == '/' || h.back() == '\\')) h.pop_back();
    // Measured after the trailing separators are gone: "/" is then empty and "C:\" is "C:", and
    // replacing such short texts would spoil unrelated parts of the report.
    if (h.size() >= 4) {
      // The same folder as escaped text, as given, with forward slashes and with backslashes,
      // since a log may hold any of these spellings.
      const std::string variants[] = {replaced_chars(h, '\\', "\\\\"), h, replaced_chars(h, '\\', "/"),
                                      replaced_chars(h, '/', "\\")};
      for (const std::string& v : variants) out = replace_whole(out, v, "~");
    }
  }
  out = replace_segments(out, {"/home/", "/users/", "\\users\\", "\\\\users\\\\"}, user_segment, "<user>");
  out = replace_segments(out, {"drivers/", "drivers\\", "drivers\\\\"}, driver_segment, "<driver>");
  out = replace_segments(out, {"lan: '", "connected to '"}, player_segment, "<player>");
  out = replace_numbered_players(out);
  out = cut_chat(out);
  return hide_lan_values(out);
}

// Without a usable home folder the other passes still run.
std::string redact(std::string_view text) {
  std::optional<std::string> home = utf8_var("USERPROFILE");
  if (!home) home = utf8_var("HOME");
  return redact_with(text, home);
}

}  // namespace ruvo_launcher_lib::crash
