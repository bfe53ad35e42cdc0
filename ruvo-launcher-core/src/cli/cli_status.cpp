// The command-line mode's status commands: the poll record (optionally
// watched for a while), the content stamp, the join check and the bus preview.
#include <algorithm>
#include <chrono>
#include <thread>

#include "cli/cli_table.hpp"
#include "ruvo_launcher_lib/drives/bus_preview.hpp"
#include "ruvo_launcher_lib/drives/join_check.hpp"
#include "ruvo_launcher_lib/status/poll.hpp"

namespace ruvo_launcher_lib::detail {

namespace {

using nlohmann::json;
using ruvo_cfg::Result;

bool all_finished(const std::vector<install::Progress>& jobs) {
  return std::all_of(jobs.begin(), jobs.end(), [](const install::Progress& p) { return p.finished.has_value(); });
}

// Polls once a second until `watch` seconds have passed and no install job is
// left unfinished, then once more, and on while that last look started an
// install (on a slow machine the first chance to start a settled entry can be
// that look); the answer is the last look's record with everything any look
// started and every stamp they saw change.
Result<json> poll_command(const json& args) {
  using Clock = std::chrono::steady_clock;
  const std::chrono::duration<double> watch(number_arg(args, "watch", 0.0));
  const Clock::time_point begin = Clock::now();
  json stamps = json::array();
  json started = json::array();
  const auto look = [&] {
    Poll record = poll();
    for (const std::string& path : record.started) started.push_back(path);
    if (stamps.empty() || stamps.back() != record.stamp) stamps.push_back(record.stamp);
    return record;
  };
  look();
  for (;;) {
    if (Clock::now() - begin >= watch && all_finished(install::jobs())) {
      const Poll last = look();
      if (last.started.empty() && all_finished(last.jobs)) {
        json answer(poll_json(last));
        answer["started"] = std::move(started);
        answer["stamps"] = std::move(stamps);
        return answer;
      }
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    look();
  }
}

Result<json> stamp_command(const json&) { return json(poll().stamp); }

Result<json> join_command(const json& args) { return json(check_join(text_arg(args, "text"))); }

Result<json> preview_command(const json& args) {
  auto path = bus_preview(text_arg(args, "bus"), text_arg(args, "paint"));
  if (!path) return ruvo_cfg::fail(path.error());
  return json(*path);
}

}  // namespace

void add_status_commands(CliTable& table) {
  table.emplace("poll", CliCommand{poll_command, "the poll record, after watching for a while and for installs to end",
                                   R"({"watch": seconds (0)})"});
  table.emplace("stamp", CliCommand{stamp_command, "the content stamp", ""});
  table.emplace("join", CliCommand{join_command, "what a session code or address would join", R"({"text": text})"});
  table.emplace("preview", CliCommand{preview_command, "the path of a bus's exported preview model",
                                      R"({"bus": text, "paint": text})"});
}

}  // namespace ruvo_launcher_lib::detail
