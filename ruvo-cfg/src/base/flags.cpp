/*
 * Defines the environment switches and reads each one lazily through the env lookup. The first
 * read stores the answer under the flag's own lock and later reads skip the lock, so os(), var()
 * and path() do not notice a change made to the environment afterwards. current_path() and
 * is_set_now() bypass these stored answers and ask the process environment each time.
 */
#include "ruvo_cfg/flags.hpp"

#include <cstdlib>

#include "ruvo_cfg/env.hpp"
#include "text/utf.hpp"

namespace ruvo_cfg::flags {

constinit Flag RUVO_CONTENT{"RUVO_CONTENT", "beside the game",
                            "The content folder (mods, archives, screenshots). Set at runtime on Android and iOS.",
                            {4, 1, 2}};
constinit Flag RUVO_NO_BRIDGE{
    "RUVO_NO_BRIDGE", "off",
    "LAN: leave the internet alone - no rendezvous bridge, no tunnel (tests, LAN parties).", {2, 1, 0}};
constinit Flag RUVO_NO_UPDATE{"RUVO_NO_UPDATE", "off", "No update check.", {2, 1, 0}};
constinit Flag RUVO_HEALTH_URL{
    "RUVO_HEALTH_URL", "built-in",
    "Another list of broken releases (URL or file:///...json) for the start guard instead of release/health.json.",
    {4, 1, 2}};
constinit Flag RUVO_UPDATE_URL{"RUVO_UPDATE_URL", "built-in",
                               "Another release description (URL or file:///...json) for the update check.",
                               {4, 1, 2}};
constinit Flag RUVO_CLOUDFLARED{
    "RUVO_CLOUDFLARED", "-",
    "Path of the cloudflared binary for the LAN tunnel (searched after the game's folder, before the PATH).",
    {4, 1, 2}};
constinit Flag RUVO_OLD_WORLD_GRID{
    "RUVO_OLD_WORLD_GRID", "off",
    "Maps with world coordinates take the one tile size of 371.9 m (comparison).", {2, 1, 0}};
constinit Flag RUVO_CLOUDFLARED_OWN{
    "RUVO_CLOUDFLARED_OWN", "off",
    "LAN tunnel: only the game's own downloaded cloudflared, to test the download.", {1, 1, 0}};
constinit Flag RUVO_ROOT{
    "RUVO_ROOT", "found",
    "The RUVO 2 installation folder (also the content root for tests that need real content).", {4, 1, 2}};

namespace {

// reset_for_tests() clears just the flags listed here, so a new flag belongs in this table as well
// as above.
constexpr std::array<const Flag*, 9> kTable{
    &RUVO_CONTENT,    &RUVO_NO_BRIDGE,      &RUVO_NO_UPDATE,       &RUVO_HEALTH_URL, &RUVO_UPDATE_URL,
    &RUVO_CLOUDFLARED, &RUVO_OLD_WORLD_GRID, &RUVO_CLOUDFLARED_OWN, &RUVO_ROOT,
};

}  // namespace

std::optional<std::string_view> Flag::os() const {
  if (!ready_.load(std::memory_order_acquire)) {
    std::lock_guard hold(init_);
    // Checked again because another thread may have filled the value while this one waited; the
    // mutex already gives the ordering, so relaxed is enough.
    if (!ready_.load(std::memory_order_relaxed)) {
      value_ = env::var_os(name);
      // Stored after the value is written: a reader that sees true without the lock then also sees
      // the value.
      ready_.store(true, std::memory_order_release);
    }
  }
  if (!value_) return std::nullopt;
  // The view points into the flag's stored string and dangles once reset_for_tests() has cleared
  // it.
  return std::string_view(*value_);
}

std::optional<std::string_view> Flag::var() const {
  auto v = os();
  // Text that is not UTF-8 reads as unset here, while path() passes the raw bytes on.
  if (!v || !utf::is_valid_utf8(*v)) return std::nullopt;
  return v;
}

std::optional<std::filesystem::path> Flag::path() const {
  auto v = os();
  if (!v || v->empty()) return std::nullopt;
  return std::filesystem::path(std::string(*v));
}

std::span<const Flag* const> all() { return kTable; }

std::optional<std::filesystem::path> current_path(const Flag& flag) {
  const std::string key(flag.name);
  const char* v = std::getenv(key.c_str());
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::filesystem::path(v);
}

bool is_set_now(const Flag& flag) {
  const std::string key(flag.name);
  return std::getenv(key.c_str()) != nullptr;
}

void reset_for_tests() {
  for (const Flag* f : kTable) {
    std::lock_guard hold(f->init_);
    f->value_.reset();
    f->ready_.store(false, std::memory_order_release);
  }
  // Without this the next os() would get the old answer back from the env tables.
  env::reset_for_tests();
}

}  // namespace ruvo_cfg::flags
