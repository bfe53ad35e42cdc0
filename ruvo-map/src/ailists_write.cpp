// Writing one AI group, merging lists group by group, and finding the player's
// own edits of a map's lists.
#include <charconv>
#include <fmt/format.h>

#include "group_index.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/log.hpp"
#include "ruvo_cfg/resolve_path.hpp"
#include "ruvo_cfg/vfs.hpp"
#include "ruvo_map/ailists.hpp"

namespace ruvo_map::ailists {

namespace {

// A text must stay on its own line and inside its field.
std::string cleaned(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return out;
}

// One line as it is: callers clean every text they put into it.
void line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

// The shortest text that reads back as the same float, never with an exponent.
std::string weight_text(float weight) {
  char buf[128];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, weight, std::chars_format::fixed);
  if (ec != std::errc{}) return "0";
  return std::string(buf, end);
}

std::string date_text(const std::optional<std::int32_t>& date) {
  if (!date) return {};
  char buf[16];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *date);
  return ec == std::errc{} ? std::string(buf, end) : std::string();
}

// Trailing empty fields are left off, the number always stays.
std::string entry_line(const DepotEntry& e) {
  const std::string fields[5] = {cleaned(e.number), cleaned(e.registration), cleaned(e.paint), date_text(e.from),
                                 date_text(e.to)};
  std::size_t n = 5;
  while (n > 1 && fields[n - 1].empty()) --n;
  std::string out = fields[0];
  for (std::size_t i = 1; i < n; ++i) (out += '\t') += fields[i];
  return out;
}

}  // namespace

bool DepotEntry::is_empty() const {
  return ruvo_cfg::trim(number).empty() && ruvo_cfg::trim(registration).empty() && ruvo_cfg::trim(paint).empty() &&
         !from && !to;
}

std::string AiGroup::to_cfg() const {
  std::string out;
  line(out, depot ? "[aigroup_depot]" : "[aigroup_2]");
  line(out, cleaned(name));
  line(out, cleaned(hof.value_or(std::string())));
  if (!depot) {
    for (const AiVehicleEntry& v : vehicles) line(out, cleaned(v.file) + "\t" + weight_text(v.weight));
    line(out, "[end]");
    return out;
  }
  for (const AiTypGroup& type : typgroups) {
    line(out, "[aigroup_depot_typgroup_2]");
    line(out, cleaned(type.file));
    for (const DepotEntry& e : type.entries) {
      // A blank line would be skipped on reading: the editor would show a
      // vehicle that no save keeps.
      if (!e.is_empty()) line(out, entry_line(e));
    }
    line(out, "[end]");
  }
  return out;
}

void AiLists::update(const AiLists& other) {
  detail::GroupIndex index(groups);
  for (const AiGroup& g : other.groups) {
    if (const auto at = index.find(g.depot, g.name)) {
      groups[*at] = g;
    } else {
      index.add(g, groups.size());
      groups.push_back(g);
    }
  }
}

AiLists AiLists::user_edits(const std::filesystem::path& map_folder) {
  for (const std::filesystem::path& folder : ruvo_cfg::mirrored_dirs(map_folder)) {
    const std::filesystem::path file = ruvo_cfg::resolve_path(folder, "ailists_#user.cfg");
    if (!ruvo_cfg::vfs::is_file(file)) continue;
    auto lists = load(file);
    if (lists) return std::move(*lists);
    ruvo_cfg::log::warn("ruvo_map::ailists",
                        fmt::format("AI lists: {} cannot be read ({}), it is left out", lists.error().message,
                                    ruvo_cfg::CfgFile::reason(lists.error())));
    return {};
  }
  return {};
}

}  // namespace ruvo_map::ailists
