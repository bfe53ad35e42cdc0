/*
 * Carries out the page's commands on the player's depot. Reading commands load the depot and
 * answer from that copy; changing commands hand a callback to depot::update, which supplies the
 * depot to work on. The callback reports a refusal as an error, and depot_answer turns the final
 * result into JSON or error text. No depot is kept here between commands.
 */
#include "ruvo_launcher_api/depot.hpp"

#include <chrono>

#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/player/depot.hpp"

namespace ruvo_launcher_api {

namespace {

namespace depot = ruvo_launcher_lib::depot;
using nlohmann::json;
using ruvo_cfg::Result;

// The success value depends on the callback's type: a change with nothing to report answers true,
// one that returns a string or a list answers with that as JSON.
template <class T>
Answer<json> depot_answer(Result<T> result) {
  if (!result) return tl::unexpected(err(result.error()));
  if constexpr (std::is_void_v<T>) {
    return json(true);
  } else {
    return json(std::move(*result));
  }
}

ruvo_cfg::Error no_bus(const std::string& id) {
  return ruvo_cfg::Error(ruvo_launcher_lib::trf("No depot bus {id}", {{"id", id}}), ruvo_cfg::ErrorKind::NotFound);
}

}  // namespace

std::uint64_t plate_seed() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  const auto secs = duration_cast<seconds>(since);
  const auto nanos = duration_cast<nanoseconds>(since - secs);
  return static_cast<std::uint64_t>(secs.count()) * 1'000'000'000ULL + static_cast<std::uint64_t>(nanos.count());
}

Answer<json> depot_get() {
  auto loaded = depot::load();
  if (!loaded) return tl::unexpected(err(loaded.error()));
  return depot::view(*loaded);
}

// Only proposes a plate: nothing is stored, and depot_add draws its own with a new seed, so the
// two can differ.
Answer<json> depot_plate() {
  auto loaded = depot::load();
  if (!loaded) return tl::unexpected(err(loaded.error()));
  return json(loaded->new_plate(plate_seed()));
}

Answer<json> depot_add(const std::string& bus, const std::optional<std::string>& paint,
                       const std::optional<std::string>& number, const std::string& name,
                       const std::optional<std::string>& group) {
  return depot_answer(depot::update([&](depot::Depot& d) -> Result<std::string> {
    depot::DepotBus b;
    b.name = name;
    b.bus = bus;
    b.paint = paint.value_or("");
    b.number = number.value_or("");
    b.group = group.value_or("");
    // The plate is drawn from the depot inside the update, before the bus is moved into it.
    b.plate = d.new_plate(plate_seed());
    return d.add(std::move(b));
  }));
}

// An id that is not in the depot is not turned into the NotFound error here, unlike in
// depot_update and depot_service.
Answer<json> depot_remove(const std::string& id) {
  return depot_answer(depot::update([&](depot::Depot& d) -> Result<void> {
    d.remove(id);
    return {};
  }));
}

Answer<json> depot_update(const std::string& id, const json& patch) {
  return depot_answer(depot::update([&](depot::Depot& d) -> Result<void> {
    // The pointer refers to a bus inside the depot given to this callback, so it must not be kept
    // after it.
    depot::DepotBus* b = d.get_mut(id);
    if (b == nullptr) return ruvo_cfg::fail(no_bus(id));
    b->apply_patch(patch);
    return {};
  }));
}

Answer<json> depot_service(const std::string& id, const std::string& kind) {
  return depot_answer(depot::update([&](depot::Depot& d) -> Result<void> {
    depot::DepotBus* b = d.get_mut(id);
    if (b == nullptr) return ruvo_cfg::fail(no_bus(id));
    if (!b->service(kind)) {
      return ruvo_cfg::fail(ruvo_launcher_lib::trf("No depot service {kind}", {{"kind", kind}}),
                            ruvo_cfg::ErrorKind::InvalidInput);
    }
    return {};
  }));
}

Answer<json> depot_group(std::string_view operation, const std::string& name, const std::optional<std::string>& to) {
  return depot_answer(depot::update([&](depot::Depot& d) -> Result<std::vector<std::string>> {
    bool done = true;
    std::string_view refused;
    if (operation == "rename") {
      done = d.rename_group(name, to.value_or(""));
      // Chooses the name for the refusal message. A rename to "North" that is refused names
      // "North"; without a new name the message falls back to the old one, although the rename
      // itself was tried with an empty name.
      refused = ruvo_cfg::trim(to ? std::string_view(*to) : std::string_view(name));
    } else if (operation == "add") {
      done = d.add_group(name);
      refused = ruvo_cfg::trim(name);
    } else {
      // Every operation other than "rename" and "add" ends up here, and removing cannot be
      // refused, so done stays true.
      d.remove_group(name);
    }
    if (!done) {
      return ruvo_cfg::fail(ruvo_launcher_lib::trf("There is already a depot called {name}", {{"name", refused}}),
                            ruvo_cfg::ErrorKind::InvalidInput);
    }
    return d.group_names();
  }));
}

}  // namespace ruvo_launcher_api
