/*
 * Runs the engine program for two jobs, a content check and a support package, and turns each
 * outcome into one answer or one readable error. A check goes from the user's text to a list of
 * paths, to engine arguments, to captured output, from which a single JSON line is picked, parsed
 * and translated. A package is offered to the host platform first, and the engine is started only
 * when the host does not take the job. Both runs have a time limit, and a run that passes it is
 * reported as an error before its results are looked at.
 */
#include "ruvo_launcher_api/checks.hpp"

#include <fmt/format.h>

#include "engine_run.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_cfg/white_space.hpp"
#include "ruvo_launcher_api/conventions.hpp"
#include "ruvo_launcher_lib/base/data_dir.hpp"
#include "ruvo_launcher_lib/content/game_paths.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/base/process.hpp"
#include "ruvo_launcher_lib/base/spawn.hpp"

namespace ruvo_launcher_api {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
namespace lib = ruvo_launcher_lib;

// Generous for the work (a deep check of a large map, a package of every log);
// an engine still running after these is stuck and is ended.
constexpr std::chrono::minutes kCheckLimit{30};
constexpr std::chrono::minutes kPackageLimit{10};

// The lines of a text without their line ends; a last line without one counts.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The results are views into the given text, so the string behind it must outlive them.
  // "a\r\n\nb" gives "a", "" and "b", while "a\n" gives just "a", because the loop ends once
  // nothing follows the last line end.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
  }
  return lines;
}

// The paths one per line, trimmed, blank lines left out. A line that begins
// with "-" is refused: the engine would take it for one of its options.
Answer<std::vector<std::string>> check_paths(std::string_view paths) {
  std::vector<std::string> out;
  for (std::string_view line : lines_of(paths)) {
    const std::string_view path = ruvo_cfg::trim(line);
    if (path.empty()) continue;
    if (path.starts_with('-')) return tl::unexpected(fmt::format("a path to check cannot begin with \"-\": {}", path));
    out.emplace_back(path);
  }
  return out;
}

// Translates a hint made of several parts joined by "; " part by part, since each part is looked
// up as its own text. "a; b" becomes the translation of "a", then "; ", then that of "b"; a hint
// without the separator is looked up whole.
std::string translated_hint(std::string_view hint) {
  std::string out;
  for (bool first = true;; first = false) {
    const std::size_t cut = hint.find("; ");
    if (!first) out += "; ";
    out += lib::tr(hint.substr(0, cut));
    if (cut == std::string_view::npos) return out;
    hint.remove_prefix(cut + 2);
  }
}

// Replaces the texts inside the parsed answer in place. Any part that does not have the expected
// shape is left as it came, so an answer without a findings array passes through unchanged instead
// of failing.
void translate_findings(json& answer) {
  if (!answer.is_object()) return;
  const auto findings = answer.find("findings");
  if (findings == answer.end() || !findings->is_array()) return;
  for (json& finding : *findings) {
    if (!finding.is_object()) continue;
    for (const char* key : {"text", "what"}) {
      const auto it = finding.find(key);
      if (it != finding.end() && it->is_string()) *it = lib::tr(it->get<std::string>());
    }
    const auto hint = finding.find("hint");
    if (hint != finding.end() && hint->is_string()) *hint = translated_hint(hint->get<std::string>());
  }
}

}  // namespace

Answer<json> content_check(std::string_view paths, bool deep) {
  const auto program = lib::game_binary();
  if (!program) return tl::unexpected(std::string("the game program was not found: set it under Setup"));
  const auto folder = lib::root();
  if (!folder) return tl::unexpected(err(folder.error()));
  auto checked = check_paths(paths);
  if (!checked) return tl::unexpected(std::move(checked.error()));

  // The paths follow directly after --check and the other options come behind them, which is why
  // check_paths must have refused lines that look like options.
  std::vector<std::string> args{"--check"};
  args.insert(args.end(), checked->begin(), checked->end());
  args.push_back("--root");
  args.push_back(folder->string());
  if (deep) args.push_back("--deep");
  const auto limit = lib::engine_time_limit(kCheckLimit);
  auto ran = detail::run_captured(*program, args, {"RUVO_NO_GUARD=1"}, limit);
  if (!ran) return tl::unexpected(fmt::format("the game {} cannot start: {}", path_text(*program), err(ran.error())));
  // This has to come before the output is read: a run cut off at the limit may have left half an
  // answer, which would otherwise show up as a parse error.
  if (ran->timed_out) {
    return tl::unexpected(
        fmt::format("the game did not finish the check within {} seconds and was ended", lib::limit_seconds_text(limit)));
  }

  const std::string out = lossy_utf8(ran->out);
  const std::vector<std::string_view> out_lines = lines_of(out);
  std::string_view answer_line;
  // The engine may print other lines around its answer, so the search runs from the end and takes
  // the last line whose first character after white space is "{". Earlier lines of that kind are
  // ignored.
  for (auto it = out_lines.rbegin(); it != out_lines.rend(); ++it) {
    if (ruvo_cfg::trim_start(*it).starts_with('{')) {
      answer_line = *it;
      break;
    }
  }
  if (answer_line.empty()) {
    const std::string errors = lossy_utf8(ran->err);
    const std::vector<std::string_view> err_lines = lines_of(errors);
    // The last line of the error output serves as the reason. The check for an empty list is
    // needed because back() on an empty vector is undefined.
    const std::string_view last = err_lines.empty() ? std::string_view() : ruvo_cfg::trim(err_lines.back());
    return tl::unexpected(fmt::format("the game gave no answer ({})", last));
  }
  auto answer = ruvo_cfg::json_read::read(answer_line);
  if (!answer) return tl::unexpected(std::move(answer.error().message));
  translate_findings(*answer);
  return std::move(*answer);
}

Answer<json> support_package(Platform& host) {
  const fs::path at = lib::data_dir() / fmt::format("support-{}.zip", lib::install::now_secs());
  // The host has three possible replies: an empty optional means the engine must do the work, an
  // error ends the command, and a path is the finished package, which need not be the path
  // proposed here.
  if (auto written = host.support_package(at)) {
    if (!*written) return tl::unexpected(std::move(written->error()));
    return json(path_text(**written));
  }
  const auto program = lib::game_binary();
  if (!program) return tl::unexpected(std::string("the game program was not found"));
  const auto limit = lib::engine_time_limit(kPackageLimit);
  auto ran = detail::run_sharing(*program, {"--export-diagnostics", at.string()}, limit);
  if (!ran) return tl::unexpected(err(ran.error()));
  if (ran->timed_out) {
    return tl::unexpected(fmt::format("the game did not finish the support package within {} seconds and was ended",
                                      lib::limit_seconds_text(limit)));
  }
  std::error_code ec;
  const bool there = fs::exists(fs::symlink_status(at, ec));
  // A program ended by a signal has no exit code, and an empty optional compares unequal to 0, so
  // that counts as a failure too. A zero exit code alone is not enough: the file must also be
  // there.
  if (ran->exit_code != 0 || ec || !there) {
    return tl::unexpected(std::string("the game could not write the support package"));
  }
  return json(path_text(at));
}

}  // namespace ruvo_launcher_api
