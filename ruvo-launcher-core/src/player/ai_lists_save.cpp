// The AI-lists editor's write side: a save replaces the map's whole set of
// user files, a reset removes them. Every file is first written under its
// temporary name; only when all were written are they moved into place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "base/links_out.hpp"
#include "base/path_text.hpp"
#include "player/ai_lists_detail.hpp"
#include "ruvo_cfg/content_roots.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_cfg/write_all.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/content/content.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/player/ai_lists.hpp"
#include "ruvo_map/chrono.hpp"

namespace ruvo_launcher_lib::ai_lists {

namespace {

using nlohmann::json;
namespace map = ruvo_map::ailists;

// (temporary path, target path) per file of one save, in writing order.
using Staging = std::vector<std::pair<fs::path, fs::path>>;

// The staged names are fixed, so two saves of one map would write into each
// other's files: saves and resets of a map folder take turns.
std::mutex& map_folder_lock(const fs::path& folder) {
  static std::mutex table_lock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  const std::lock_guard<std::mutex> hold(table_lock);
  std::unique_ptr<std::mutex>& lock = locks[folder.lexically_normal().native()];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

// A text that must stay on its line: CR and LF as blanks, then trimmed.
std::string one_line(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return std::string(ruvo_cfg::trim(out));
}

// Held to 0..1, in the fewest digits that read back as the same float, never
// with an exponent (and never "-0").
std::string factor_text(float factor) {
  const float held = factor > 1.0F ? 1.0F : (factor > 0.0F ? factor : 0.0F);
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, held, std::chars_format::fixed);
  return ec == std::errc{} ? std::string(buf, end) : std::string("1");
}

std::string rule_text(const RuleJson& rule) {
  std::string types;
  for (const std::string& type : rule.types) (types += one_line(type)) += "\r\n";
  const std::string body = rule.mode == "only"
                               ? fmt::format("[onlytypes]\r\n{}[end]\r\n", types)
                               : fmt::format("[types_prefered]\r\n{}\r\n{}[end]\r\n", factor_text(rule.factor), types);
  return fmt::format("[valid]\r\n10000101\r\n99991231\r\n\r\n[line]\r\n{}\r\n\r\n{}", one_line(rule.line), body);
}

bool writable_rule(const RuleJson& rule) {
  return !ruvo_cfg::trim(rule.line).empty() && !rule.types.empty() && (rule.mode == "only" || rule.mode == "prefer");
}

ruvo_cfg::Error writing(const fs::path& target, int error) {
  return ruvo_cfg::os_error(error).context(fmt::format("writing {}", detail::path_text(target)));
}

// A new file at `path`, never through a link: what a crashed save left there
// is removed first; a folder there stays and fails the write.
ruvo_cfg::Result<void> write_fresh(const fs::path& path, const fs::path& target, std::string_view text) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return ruvo_cfg::fail(writing(target, errno));
  auto written = ruvo_cfg::write_all(fd, text);
  if (written && ::fsync(fd) != 0) written = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  if (::close(fd) != 0 && written) written = ruvo_cfg::fail(ruvo_cfg::os_error(errno));
  if (!written) {
    ::unlink(path.c_str());
    return ruvo_cfg::fail(written.error().context(fmt::format("writing {}", detail::path_text(target))));
  }
  return {};
}

// Writes the text under the target's temporary name (extension "tmp") and
// records the pair.
ruvo_cfg::Result<void> stage_file(Staging& staging, const fs::path& target, std::string_view text) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    return ruvo_cfg::fail(ruvo_cfg::os_error(ec.value()).context(detail::path_text(target.parent_path())));
  }
  fs::path temp = target;
  temp.replace_extension("tmp");
  if (auto written = write_fresh(temp, target, text); !written) return written;
  staging.emplace_back(std::move(temp), target);
  return {};
}

void remove_temporaries(const Staging& staging, std::size_t from) {
  for (std::size_t i = from; i < staging.size(); ++i) ::unlink(staging[i].first.c_str());
}

// The user files are written into the content folder only: one that is the
// original installation itself is never written, nor is a map folder (or its
// car_use folder) that is a link leading out of the content folder, into the
// original installation or anywhere else.
ruvo_cfg::Result<Place> writable_place(std::string_view map_arg) {
  auto where = place(map_arg);
  if (where && read_only_content(where->content)) return ruvo_cfg::fail("no content folder");
  if (!where) return where;
  const std::string rules_rel = detail::path_text((where->map_rel / "car_use").generic_string());
  if (auto link = detail::link_leading_out(where->content, rules_rel)) {
    std::error_code ec;
    const fs::path real = fs::canonical(*link, ec);
    const auto game = root();
    std::error_code game_ec;
    const fs::path real_game = game ? fs::canonical(*game, game_ec) : fs::path();
    if (!ec && game && !game_ec && detail::starts_with_components(real, real_game)) {
      return ruvo_cfg::fail(tr("its copy would go into the RUVO 2 folder"));
    }
    return ruvo_cfg::fail(detail::link_out_error(*link));
  }
  return where;
}

}  // namespace

ruvo_cfg::Result<json> save(std::string_view map_arg, std::string_view date, const std::vector<GroupJson>& groups,
                            const std::vector<RuleJson>& rules) {
  auto where = writable_place(map_arg);
  if (!where) return ruvo_cfg::fail(where.error());
  auto day = editing::day_of(date);
  if (!day) return ruvo_cfg::fail(day.error());
  const std::lock_guard<std::mutex> turn(map_folder_lock(where->content / where->map_rel));

  const map::AiLists base =
      map::ailists_with_chrono_base(where->map_dir, map::active_chrono_dirs(where->map_dir, day->code));
  std::string lists;
  std::size_t group_count = 0;
  for (const GroupJson& sent : groups) {
    const auto own = std::find_if(base.groups.begin(), base.groups.end(), [&](const map::AiGroup& g) {
      return g.depot == sent.depot && editing::same_name(g.name, sent.name);
    });
    if (own != base.groups.end() && GroupJson::from_group(*own) == sent) continue;
    lists += sent.to_group().to_cfg();
    ++group_count;
  }

  Staging staging;
  const auto stage = [&](const fs::path& target, std::string_view text) -> ruvo_cfg::Result<void> {
    auto staged = stage_file(staging, target, text);
    if (!staged) remove_temporaries(staging, 0);
    return staged;
  };
  if (!lists.empty()) {
    if (auto staged = stage(where->lists_file(), lists); !staged) return ruvo_cfg::fail(staged.error());
  }
  std::size_t rule_count = 0;
  for (const RuleJson& rule : rules) {
    if (!writable_rule(rule)) continue;
    ++rule_count;
    const fs::path target = where->rules_dir() / fmt::format("{}{:03}.rcu", kRuleMark, rule_count);
    if (auto staged = stage(target, rule_text(rule)); !staged) return ruvo_cfg::fail(staged.error());
  }

  // The new files go over the old ones before anything is deleted, so that a
  // failure part-way never leaves the map with fewer rules than either save.
  for (std::size_t i = 0; i < staging.size(); ++i) {
    std::error_code ec;
    fs::rename(staging[i].first, staging[i].second, ec);
    if (ec) {
      remove_temporaries(staging, i);
      if (i > 0) ruvo_cfg::content_changed();
      return ruvo_cfg::fail(writing(staging[i].second, ec.value()));
    }
  }
  for (const fs::path& old : files_of(where->rules_dir())) {
    const bool written = std::any_of(staging.begin(), staging.end(),
                                     [&](const auto& pair) { return pair.second.native() == old.native(); });
    std::error_code ignored;
    if (!written) fs::remove(old, ignored);
  }
  if (lists.empty()) {
    std::error_code ignored;
    fs::remove(where->lists_file(), ignored);
  }
  ruvo_cfg::content_changed();
  return json{{"groups", group_count}, {"rules", rule_count}};
}

ruvo_cfg::Result<void> reset(std::string_view map_arg) {
  auto where = writable_place(map_arg);
  if (!where) return ruvo_cfg::fail(where.error());
  const std::lock_guard<std::mutex> turn(map_folder_lock(where->content / where->map_rel));
  std::error_code ignored;
  fs::remove(where->lists_file(), ignored);
  for (const fs::path& old : files_of(where->rules_dir())) fs::remove(old, ignored);
  ruvo_cfg::content_changed();
  return {};
}

}  // namespace ruvo_launcher_lib::ai_lists
