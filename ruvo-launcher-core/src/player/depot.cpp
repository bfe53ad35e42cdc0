// The depot's records: buses, named depots and number plates.
#include "ruvo_launcher_lib/player/depot.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_lib/base/process.hpp"

namespace ruvo_launcher_lib::depot {

namespace {

using ruvo_cfg::equals_ascii_nocase;

// Full Unicode upper case ("ß" becomes "SS"), the same in every locale.
std::string plate_upper(std::string_view text) {
  // Malformed UTF-8 does not fail here: ICU puts U+FFFD in its place.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// No I, O or U: they read too much like 1, 0 and V.
constexpr std::string_view kPlateLetters = "ABCDEFGHJKLMNPQRSTVWXYZ";

// A state of zero would stay zero, since shifting and xoring 0 gives 0 again; callers should start
// from a mixed seed.
struct Xorshift {
  std::uint64_t x;
  std::uint64_t next() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  }
};

}  // namespace

// The same seed gives the same plate. A refused combination is drawn again from the same running
// generator, so the loop moves on to new letters.
std::string french_plate(std::uint64_t seed) {
  Xorshift rng{seed ^ 0x9e3779b97f4a7c15ULL};
  for (;;) {
    std::array<char, 4> letters{};
    for (char& c : letters) c = kPlateLetters[rng.next() % kPlateLetters.size()];
    // The remainder is 0 to 998, so the number runs from 1 to 999 and is never 000; 7 is printed
    // as 007.
    const std::uint64_t number = rng.next() % 999 + 1;
    const std::string_view front(letters.data(), 2);
    const std::string_view back(letters.data() + 2, 2);
    if (front == "SS" || front == "WW" || back == "SS") continue;
    return fmt::format("{}-{:03}-{}", front, number, back);
  }
}

// Tries seed, seed + 1 and so on until no bus has the plate. Case is ignored because a plate
// loaded from depot.json keeps the letters it was stored with.
std::string Depot::new_plate(std::uint64_t seed) const {
  for (std::uint64_t s = seed;; ++s) {
    std::string plate = french_plate(s);
    const bool taken = std::any_of(buses.begin(), buses.end(),
                                   [&](const DepotBus& b) { return equals_ascii_nocase(b.plate, plate); });
    if (!taken) return plate;
  }
}

std::vector<std::string> Depot::group_names() const {
  std::vector<std::string> names = groups;
  // The views point into this depot's own strings, not into `names`: push_back may move that
  // vector's strings and leave the views dangling.
  std::unordered_set<std::string_view> seen(groups.begin(), groups.end());
  for (const DepotBus& b : buses) {
    if (b.group.empty() || seen.contains(b.group)) continue;
    seen.insert(b.group);
    names.push_back(b.group);
  }
  return names;
}

// Checked against group_names(), so a name that only a bus carries is refused too. Case is ignored
// for ASCII letters only.
bool Depot::add_group(std::string_view name) {
  const std::string_view trimmed = ruvo_cfg::trim(name);
  if (trimmed.empty()) return false;
  for (const std::string& known : group_names()) {
    if (equals_ascii_nocase(known, trimmed)) return false;
  }
  groups.emplace_back(trimmed);
  return true;
}

bool Depot::rename_group(std::string_view old_name, std::string_view new_name) {
  const std::string to(ruvo_cfg::trim(new_name));
  if (to.empty()) return false;
  // The group itself may change the case of its letters.
  for (const std::string& known : group_names()) {
    if (known != old_name && equals_ascii_nocase(known, to)) return false;
  }
  // A copy, because the caller's view may point into one of the very strings overwritten below.
  const std::string from(old_name);
  for (std::string& g : groups) {
    if (g == from) g = to;
  }
  for (DepotBus& b : buses) {
    if (b.group == from) b.group = to;
  }
  return true;
}

void Depot::remove_group(std::string_view name) {
  std::erase_if(groups, [&](const std::string& g) { return g == name; });
  // The buses stay in the depot without a group; one that kept the name would bring it back
  // through group_names().
  for (DepotBus& b : buses) {
    if (b.group == name) b.group.clear();
  }
}

std::string Depot::add(DepotBus bus) {
  std::uint64_t t = install::now_secs();
  std::string id = fmt::format("{:x}", t);
  // After a clash the scan restarts, as the raised id may equal one already passed. With ids "11",
  // "10" and a clock of 0x10, the second bus raises it to "11", the first then to "12".
  for (std::size_t i = 0; i < buses.size();) {
    if (buses[i].id == id) {
      id = fmt::format("{:x}", ++t);
      i = 0;
    } else {
      ++i;
    }
  }
  bus.id = id;
  bus.added = install::now_secs();
  buses.push_back(std::move(bus));
  return id;
}

void Depot::remove(std::string_view id) {
  std::erase_if(buses, [&](const DepotBus& b) { return b.id == id; });
}

// Null for an unknown id. The pointer holds only until `buses` next grows or shrinks.
DepotBus* Depot::get_mut(std::string_view id) {
  const auto it = std::find_if(buses.begin(), buses.end(), [&](const DepotBus& b) { return b.id == id; });
  return it == buses.end() ? nullptr : &*it;
}

// Only these five texts can be patched; the id and the counters cannot. A missing key or a value
// that is no text leaves its field alone, while an empty text clears it.
void DepotBus::apply_patch(const nlohmann::json& patch) {
  if (!patch.is_object()) return;
  const auto text = [&](const char* key) -> const std::string* {
    const auto it = patch.find(key);
    return it != patch.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  if (const std::string* v = text("name")) name = *v;
  if (const std::string* v = text("paint")) paint = *v;
  if (const std::string* v = text("plate")) plate = plate_upper(ruvo_cfg::trim(*v));
  if (const std::string* v = text("number")) number = *v;
  if (const std::string* v = text("group")) group = *v;
}

}  // namespace ruvo_launcher_lib::depot
