/*
 * Takes one invocation of the page by name, checks its arguments and sees that the responder is
 * answered. `handler` is the entry: it carries `call` and `call_bytes` to the command API on a
 * worker, takes `selftest_done` in place and leaves the remaining names to `own_command`. The
 * argument readers answer an error themselves and hand back an empty result, so their caller just
 * returns true and must not answer again. Work given to a worker shares ownership of the responder
 * and holds its own inputs, because the invocation may have returned by then.
 */
#include "bridge.hpp"

#include <exception>

#include <fmt/format.h>

#include "kelvara_launcher_app/commands.hpp"
#include "kelvara_launcher_app/nvidia_dlss.hpp"
#include "platform_window.hpp"
#include "shell_commands.hpp"
#include "window.hpp"
#include "workers.hpp"

namespace kelvara_launcher_app::commands {

namespace {

// Starts out with the real API's functions, through the member defaults of `Api`. Workers read it
// without a lock, so a replacement has to be in place before the first invocation.
Api current_api;

using Args = nlohmann::json;

// A value of the arguments by key: missing when the key is absent or the
// arguments are no object.
const nlohmann::json* find_key(const Args& args, std::string_view key) {
  // The pointer returned below looks into `args` and lasts no longer than it. A key that holds
  // null still gives a pointer, so {"title": null} is refused as an invalid type, not as a missing
  // key.
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// How a value that does not convert is described, in the argument reader's words.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.dump());
    case nlohmann::json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case nlohmann::json::value_t::string:
      // The dump adds the quotes and escapes. Its replace handler keeps bytes that are not UTF-8
      // from throwing while the error text is being built.
      return fmt::format("string {}", v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case nlohmann::json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

// The text the page sees when the work itself failed.
std::string err(std::string_view what) { return fmt::format("the command ended abnormally: {}", what); }

// Runs `work` on a blocking worker and turns an exception from it into an error answer, so that
// the page is not left waiting. The lambda owns both `work` and a share of `reply`, which keeps
// them alive after the caller returns.
template <class Work>
void on_worker(const std::shared_ptr<Responder>& reply, Work work) {
  const bool started = workers::run([reply, work = std::move(work)]() mutable {
    try {
      work();
    } catch (const std::exception& e) {
      reply->error(err(e.what()));
    } catch (...) {
      reply->error(err("unknown failure"));
    }
  });
  // No worker took the work, so the calling thread has to give the answer.
  if (!started) reply->error(err("no blocking worker could start"));
}

// `call` and `call_bytes` read `cmd` (a text) and `args` (any value) before any work.
bool read_call(std::string_view command, const Args& args, const std::shared_ptr<Responder>& reply, std::string& cmd,
               nlohmann::json& call_args) {
  const nlohmann::json* c = find_key(args, "cmd");
  if (c == nullptr) {
    reply->error(missing_key(command, "cmd"));
    return false;
  }
  if (!c->is_string()) {
    reply->error(invalid_arg(command, "cmd", *c, "a string"));
    return false;
  }
  // `args` must be present even when the command needs none. Its value may be anything, null
  // included; its shape is not checked here.
  const nlohmann::json* a = find_key(args, "args");
  if (a == nullptr) {
    reply->error(missing_key(command, "args"));
    return false;
  }
  // Copied out of the message, since the worker reads both after this call has returned.
  cmd = c->get<std::string>();
  call_args = *a;
  return true;
}

// One argument of a shell command, read as its type; the reader's text is
// answered when it is missing or of another type.
const nlohmann::json* required(std::string_view command, const Args& args, std::string_view key,
                               const std::shared_ptr<Responder>& reply) {
  const nlohmann::json* v = find_key(args, key);
  if (v == nullptr) reply->error(missing_key(command, key));
  return v;
}

// An empty optional means that the error is already answered. An empty text is a value like any
// other and is returned as one.
std::optional<std::string> text_arg(std::string_view command, const Args& args, std::string_view key,
                                    const std::shared_ptr<Responder>& reply) {
  const nlohmann::json* v = required(command, args, key, reply);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) {
    reply->error(invalid_arg(command, key, *v, "a string"));
    return std::nullopt;
  }
  return v->get<std::string>();
}

std::optional<bool> bool_arg(std::string_view command, const Args& args, std::string_view key,
                             const std::shared_ptr<Responder>& reply) {
  const nlohmann::json* v = required(command, args, key, reply);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) {
    reply->error(invalid_arg(command, key, *v, "a boolean"));
    return std::nullopt;
  }
  return v->get<bool>();
}

// Integers pass too and are converted: 900 is read as 900.0. The text "900" is refused, with
// `string "900", expected f64` at the end of the error.
std::optional<double> number_arg(std::string_view command, const Args& args, std::string_view key,
                                 const std::shared_ptr<Responder>& reply) {
  const nlohmann::json* v = required(command, args, key, reply);
  if (v == nullptr) return std::nullopt;
  if (!v->is_number()) {
    reply->error(invalid_arg(command, key, *v, "f64"));
    return std::nullopt;
  }
  return v->get<double>();
}

void answer(const std::shared_ptr<Responder>& reply, Answer<nlohmann::json> result) {
  if (result) {
    reply->json(std::move(*result));
  } else {
    reply->error(std::move(result.error()));
  }
}

// The shell's own commands other than `selftest_done`: the opener and the
// refusal of the DLSS install on workers, the dialogs and the window's zoom on
// the event loop (the dialogs hold it while they are open).
bool own_command(std::string_view name, const Args& args, const std::shared_ptr<Responder>& reply) {
  if (name == "open_url" || name == "open_path") {
    const auto target = text_arg(name, args, name == "open_url" ? "url" : "path", reply);
    // True says that the name is known, not that the command succeeded. Returning false after the
    // reader's error would have an answered invocation treated as an unknown name.
    if (!target) return true;
    // Worked out before the worker starts: `name` is only a view of the caller's text and must not
    // be captured.
    const bool url = name == "open_url";
    on_worker(reply, [reply, url, target = *target] { answer(reply, url ? open_url(target) : open_path(target)); });
    return true;
  }
  if (name == "nvidia_dlss_install") {
    const auto accepted = bool_arg(name, args, "acceptedTerms", reply);
    if (!accepted) return true;
    on_worker(reply, [reply, accepted = *accepted] { answer(reply, nvidia_dlss::install(accepted)); });
    return true;
  }
  if (name == "nvidia_dlss_status") {
    reply->json(nvidia_dlss::status());
    return true;
  }
  if (name == "pick_file" || name == "pick_folder") {
    const auto title = text_arg(name, args, "title", reply);
    if (!title) return true;
    auto dialogs = window::dialogs();
    answer(reply, name == "pick_file" ? commands::pick_file(*dialogs, *title) : commands::pick_folder(*dialogs, *title));
    return true;
  }
  if (name == "pick_mod") {
    const auto archive = bool_arg(name, args, "archive", reply);
    if (!archive) return true;
    answer(reply, commands::pick_mod(*window::dialogs(), *archive));
    return true;
  }
  if (name == "pick_hofs") {
    const auto title = text_arg(name, args, "title", reply);
    // The early return keeps the answers to one: with both arguments wrong, the error about
    // `title` is sent and `filter` is not looked at.
    if (!title) return true;
    const auto filter = text_arg(name, args, "filter", reply);
    if (!filter) return true;
    answer(reply, commands::pick_hofs(*window::dialogs(), *title, *filter));
    return true;
  }
  if (name == "graphics_profile_import") {
    answer(reply, commands::graphics_profile_import(*window::dialogs()));
    return true;
  }
  if (name == "graphics_profile_export") {
    const auto profile = text_arg(name, args, "name", reply);
    if (!profile) return true;
    answer(reply, commands::graphics_profile_export(*window::dialogs(), *profile));
    return true;
  }
  if (name == "fit_zoom") {
    const auto size = number_arg(name, args, "size", reply);
    if (!size) return true;
    answer(reply, fit_zoom(window::zoom(), *size));
    return true;
  }
  if (name == "update_relaunch") {
    answer(reply, update_relaunch(running_install_place, window::request_exit));
    return true;
  }
  return false;
}

}  // namespace

const Api& api() { return current_api; }

void set_api(Api a) { current_api = a; }

std::string not_found(std::string_view name) { return fmt::format("Command {} not found", name); }

std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

// For example, 5 given as the `title` of `pick_file` reads: invalid args `title` for command
// `pick_file`: invalid type: integer `5`, expected a string.
std::string invalid_arg(std::string_view command, std::string_view key, const nlohmann::json& value,
                        std::string_view expected) {
  return fmt::format("invalid args `{}` for command `{}`: invalid type: {}, expected {}", key, command,
                     describe(value), expected);
}

bool handler(std::string_view name, const Args& args, const std::shared_ptr<Responder>& reply) {
  if (name == "call") {
    std::string cmd;
    nlohmann::json call_args;
    if (!read_call(name, args, reply, cmd, call_args)) return true;
    on_worker(reply, [reply, cmd = std::move(cmd), call_args = std::move(call_args)] {
      // Lives on the worker's stack for this one command, so the reference passed on is good only
      // until the call returns.
      Window host;
      auto answer = api().call(cmd, call_args, host);
      if (answer) {
        reply->json(std::move(*answer));
      } else {
        reply->error(std::move(answer.error()));
      }
    });
    return true;
  }
  if (name == "call_bytes") {
    std::string cmd;
    nlohmann::json call_args;
    if (!read_call(name, args, reply, cmd, call_args)) return true;
    // Runs like `call`, except that a success leaves as bytes. A failure is still an error text.
    on_worker(reply, [reply, cmd = std::move(cmd), call_args = std::move(call_args)] {
      Window host;
      auto answer = api().call_bytes(cmd, call_args, host);
      if (answer) {
        reply->bytes(std::move(*answer));
      } else {
        reply->error(std::move(answer.error()));
      }
    });
    return true;
  }
  if (name == "selftest_done") {
    // Any value counts as a report, null included; only an absent key is refused.
    const nlohmann::json* report = find_key(args, "report");
    if (report == nullptr) {
      reply->error(missing_key(name, "report"));
      return true;
    }
    selftest_done(*report);
    reply->json(nullptr);
    return true;
  }
  // False from here means that `reply` is still unanswered, which leaves the refusal to the
  // caller.
  return own_command(name, args, reply);
}

}  // namespace kelvara_launcher_app::commands
