// fake-kelvara --launcher-service: the engine's preview service as tests need it.
// It reads one JSON request per line on standard input and answers each with
// one JSON line {"id": <the request's id>, "ok": true, "cmd": <its cmd>} on
// standard output, followed by exactly "len" raw bytes when the answer carries
// bytes. A request steers its own answer through fields of its own:
//
//   "delay_ms": n       answer after n ms, on a thread of its own, so later
//                       requests may be answered first
//   "bytes": n | text   the answer carries n patterned bytes (byte i is i % 251,
//                       line feeds among them) or exactly the text's bytes
//   "reply": {...}      fields merged into the answer last ("ok": false,
//                       "error", another "id", a "len" that announces bytes
//                       which never come)
//   "garbage": text     this line is written just before the answer
//   "silent": true      no answer at all
//   "crash": true       the process ends at once (exit code 3), answering nothing
//   "hang_up": true     the process closes its input, then answers, and runs on
//                       for a minute without reading
//
// A "frame" request without "bytes" carries FAKE_SERVICE_FRAME_BYTES bytes
// (default 1024). The line {"cmd":"quit"} ends the process with code 0.
//
// With FAKE_SERVICE_SCRIPT naming a file, the service answers as the page
// needs it (city.hpp): "frame" with a head {view, views, picture, busy,
// moving} and a JPEG of the asked size whose colour encodes the frame's
// number (the first frame request is 1); "map" with the route map of a
// generated city of FAKE_SERVICE_CITY blocks; "map_ground" with that city's
// ground. The file, read at every request, holds {cmd: [step, ...]} (a file
// whose text changed starts the counts of requests and frames again): the
// k-th request of cmd takes step k (the last repeats), an object merged into
// the request, so that it may carry the fields above, "form" for the ground,
// and for a frame "head" (fields of the head), "views" and "jpeg": false.
// "pads" answers as the controller service (pads.hpp).
// "key_actions" answers the key names and the bus-action catalogue from the
// step's "labels" ({lang: {action: name}}, only the asked actions when the
// request lists some), "options", "bus_files" and "stamp" (left out when the
// request's "have" is that stamp) and a scan of "total" buses (default: the
// bus files) whose "done" grows by one with each scanning request.
//
//   FAKE_SERVICE_LOG          file to which the start ("start <pid> RUST_LOG=<value>")
//                             and every request line, as received, are appended
//   FAKE_SERVICE_CRASH_AFTER  k: the process ends (exit code 3) right after it read
//                             its k-th request, answering nothing more
//   FAKE_SERVICE_IGNORE_QUIT  "1": the quit line is logged and otherwise ignored, and
//                             so is the end of its input: it runs on until killed
//                             (for a minute at most)
//   FAKE_SERVICE_SILENT       a file: a service started while it exists is a hung
//                             engine, which starts and never answers: it reads and
//                             logs its input but answers nothing, quit and the end
//                             of its input included, until killed (ten minutes at
//                             most); when the file holds "deaf" it does not even
//                             read its input. One started after the file is gone
//                             answers as usual.
//
// At start it writes the placement file "showroom-placing-0.3.59.txt" into
// $HOME/.kelvara, as the engine's service mode keeps one there.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "city.hpp"
#include "file_text.hpp"
#include "pads.hpp"

namespace {

using nlohmann::json;

std::mutex out_lock;
std::atomic<int> pending{0};  // delayed answers not yet written

using fake_kelvara::env;
using fake_kelvara::write_all;

long env_number(const char* name, long fallback) {
  const std::string v = env(name);
  long n = fallback;
  if (!v.empty()) std::from_chars(v.data(), v.data() + v.size(), n);
  return n;
}

void log_line(const std::string& line) {
  const std::string path = env("FAKE_SERVICE_LOG");
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  write_all(fd, line + "\n");
  ::close(fd);
}

// The patterned payload of n bytes; the same sizes recur, so each is made once.
const std::string& pattern(std::size_t n) {
  static std::mutex lock;
  static std::map<std::size_t, std::string> made;
  std::lock_guard<std::mutex> hold(lock);
  auto [it, fresh] = made.try_emplace(n);
  if (fresh) {
    it->second.resize(n);
    for (std::size_t i = 0; i < n; ++i) it->second[i] = static_cast<char>(i % 251);
  }
  return it->second;
}

// The page's answers, when FAKE_SERVICE_SCRIPT is set (see the top).
bool page_answers() { return !env("FAKE_SERVICE_SCRIPT").empty(); }

json member_or(const json& object, const char* key, json fallback) {
  return object.contains(key) ? object[key] : std::move(fallback);
}

// The page sends null for a field it leaves out.
bool flag(const json& object, const char* key) {
  return object.contains(key) && object[key].is_boolean() && object[key].get<bool>();
}

std::map<std::string, long> seen_of_cmd;
std::uint64_t frames_seen = 0;
long scans_seen = 0;
std::string view_shown = "outside";

json scripted(json request) {
  // A script written anew starts the counts again, so that each test counts
  // its own requests.
  static std::string script_text;
  std::string text = fake_kelvara::read_text(env("FAKE_SERVICE_SCRIPT"));
  if (text != script_text) {
    script_text = text;
    seen_of_cmd.clear();
    frames_seen = 0;
    scans_seen = 0;
  }
  const std::string cmd = request.value("cmd", "");
  const long k = seen_of_cmd[cmd]++;
  if (cmd == "frame") {
    request["_number"] = ++frames_seen;
    if (request.contains("view") && request["view"].is_string()) view_shown = request["view"].get<std::string>();
    request["_view"] = view_shown;
  }
  if (cmd == "key_actions" && flag(request, "catalog") && flag(request, "scan")) {
    request["_scanned"] = ++scans_seen;
  }
  const json script = json::parse(text, nullptr, false);
  if (cmd == "pads" && script.is_object()) {
    const long n = seen_of_cmd["pads:" + request.value("op", std::string())]++;
    return fake_pads::answer(std::move(request), member_or(script, "pads", json::object()), n, env("HOME"));
  }
  if (!script.is_object() || !script.contains(cmd) || !script[cmd].is_array() || script[cmd].empty()) return request;
  const json& steps = script[cmd];
  const json& step = steps[std::min<std::size_t>(static_cast<std::size_t>(k), steps.size() - 1)];
  if (step.is_object()) request.update(step);
  return request;
}

// The key names in the asked language and, for a catalogue request, the catalogue and its scan.
json key_actions(const json& request) {
  const json lang = member_or(request, "lang", json());
  const json labels = member_or(request, "labels", json::object());
  json names = json::object();
  if (lang.is_string() && labels.is_object() && labels.contains(lang.get<std::string>()) &&
      labels[lang.get<std::string>()].is_object()) {
    const json& all = labels[lang.get<std::string>()];
    const json asked = member_or(request, "actions", json());
    if (asked.is_array()) {
      for (const json& action : asked) {
        if (action.is_string() && all.contains(action.get<std::string>())) names[action.get<std::string>()] = all[action.get<std::string>()];
      }
    } else {
      names = all;
    }
  }
  json out = {{"labels", names}};
  if (!flag(request, "catalog")) return out;
  const json files = member_or(request, "bus_files", json::array());
  const json stamp = member_or(request, "stamp", json(""));
  if (member_or(request, "have", json()) != stamp) {
    out["options"] = member_or(request, "options", json::array());
    out["bus_files"] = files;
    out["stamp"] = stamp;
  }
  const json asked_total = member_or(request, "total", json());
  const long total = asked_total.is_number_integer() ? asked_total.get<long>() : static_cast<long>(files.is_array() ? files.size() : 0);
  const long done = std::min(total, member_or(request, "_scanned", json(0)).get<long>());
  const json current = files.is_array() && done > 0 && static_cast<std::size_t>(done) <= files.size() ? files[done - 1] : json("");
  out["scan"] = {{"complete", done >= total}, {"done", done}, {"total", total}, {"current", current}};
  return out;
}

// Fills in the drawn answer of a page request; false when it is none.
bool drawn_answer(const json& request, json& out, std::string& bytes) {
  const std::string cmd = request.value("cmd", "");
  const int blocks = fake_city::blocks_from(env("FAKE_SERVICE_CITY"));
  if (cmd == "frame") {
    out["view"] = request.value("_view", std::string("outside"));
    out["views"] = request.value("views", json::array({"outside", "passenger", "driver"}));
    out["picture"] = true;
    out["busy"] = false;
    out["moving"] = false;
    if (request.contains("head") && request["head"].is_object()) out.update(request["head"]);
    if (request.value("jpeg", true)) {
      const auto colour = fake_city::frame_colour(request.value("_number", std::uint64_t{0}));
      bytes = fake_city::jpeg(request.value("w", 640), request.value("h", 360), colour, request.value("quality", 90));
    }
  } else if (cmd == "map") {
    bytes = fake_city::route_map(request, blocks).dump();
  } else if (cmd == "map_ground") {
    bytes = fake_city::map_ground(request, blocks);
  } else if (cmd == "key_actions") {
    bytes = key_actions(request).dump();
  } else {
    return false;
  }
  out["len"] = bytes.size();
  return true;
}

void answer(const json& request) {
  if (request.value("silent", false)) return;
  json out = {{"id", request.contains("id") ? request["id"] : json()},
              {"ok", true},
              {"cmd", request.value("cmd", json())}};
  std::string bytes;
  const json* asked = request.contains("bytes") ? &request["bytes"] : nullptr;
  if (asked == nullptr && page_answers() && drawn_answer(request, out, bytes)) {
    // Drawn above.
  } else if (asked != nullptr && asked->is_string()) {
    bytes = asked->get<std::string>();
  } else if (asked != nullptr && asked->is_number_unsigned()) {
    bytes = pattern(asked->get<std::size_t>());
  } else if (request.value("cmd", "") == "frame") {
    bytes = pattern(static_cast<std::size_t>(env_number("FAKE_SERVICE_FRAME_BYTES", 1024)));
  }
  if (asked != nullptr || request.value("cmd", "") == "frame") out["len"] = bytes.size();
  if (request.contains("reply") && request["reply"].is_object()) out.update(request["reply"]);

  std::string text;
  if (request.contains("garbage") && request["garbage"].is_string()) text += request["garbage"].get<std::string>() + "\n";
  text += out.dump() + "\n";
  text += bytes;
  std::lock_guard<std::mutex> hold(out_lock);
  write_all(1, text);
}

}  // namespace

int run_launcher_service() {
  std::ios::sync_with_stdio(false);
  log_line("start " + std::to_string(::getpid()) + " RUST_LOG=" + env("RUST_LOG"));
  std::cerr << "fake service: started\n" << std::flush;
  {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path data = fs::path(env("HOME")) / ".kelvara";
    fs::create_directories(data, ec);
    const int fd = ::open((data / "showroom-placing-0.3.59.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      write_all(fd, "placed\n");
      ::close(fd);
    }
  }
  if (const std::string flag = env("FAKE_SERVICE_SILENT"); !flag.empty() && std::filesystem::exists(flag)) {
    const bool deaf = fake_kelvara::read_text(flag).starts_with("deaf");
    std::cerr << "fake service: silent\n" << std::flush;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    std::string heard;
    while (!deaf && std::getline(std::cin, heard)) log_line(heard);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::seconds(1));
    ::_exit(0);
  }
  const long crash_after = env_number("FAKE_SERVICE_CRASH_AFTER", 0);
  const bool ignore_quit = env("FAKE_SERVICE_IGNORE_QUIT") == "1";
  long seen = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    log_line(line);
    ++seen;
    if (crash_after > 0 && seen >= crash_after) ::_exit(3);
    json request = json::parse(line, nullptr, false);
    if (!request.is_object()) continue;
    if (page_answers()) request = scripted(std::move(request));
    if (request.value("cmd", "") == "quit") {
      if (ignore_quit) continue;
      std::cerr << "fake service: quit\n" << std::flush;
      ::_exit(0);
    }
    if (request.value("crash", false)) ::_exit(3);
    if (request.value("hang_up", false)) {
      ::close(0);
      answer(request);
      std::this_thread::sleep_for(std::chrono::minutes(1));
      ::_exit(0);
    }
    const long delay = request.value("delay_ms", 0L);
    if (delay > 0) {
      ++pending;
      std::thread([request, delay] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        answer(request);
        --pending;
      }).detach();
    } else {
      answer(request);
    }
  }
  // The launcher closed our input: the answers still due go out, then the
  // service ends.
  while (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (ignore_quit) std::this_thread::sleep_for(std::chrono::minutes(1));
  ::_exit(0);
}
