// kelvara_page_host [--port N] [--drive-fixture] [--ai-lists-fixture] [--timetable-fixture] [--selftest NAME]
//                   --mount PREFIX=DIR ...
//
// --drive-fixture writes the Drive page's maps, buses and weather into the
// installation RUVO_ROOT and the content folder RUVO_CONTENT before serving;
// --ai-lists-fixture writes the AI-lists editor's map and vehicles into RUVO_ROOT;
// --timetable-fixture gives its Haselmark a timetable with stops and links.
// --selftest NAME: the start-up answer names that self-test, as the window's
// does when KELVARA_LAUNCHER_SELFTEST is set; the page's report is recorded
// with the other invocations.
// Serves the page's files and answers its bridge the way the desktop window
// does, so that the page's browser tests run against the real command API:
//   POST /invoke {name, args}   "call"/"call_bytes" go to the command API, the
//                               shell's own commands answer null here
//   GET  /events                the pushed events, as server-sent events
//   GET  /bytes/NAME?args=JSON  a byte command, as the phone host serves it
//   POST /test/emit {event, payload}   pushes an event as the program would
//   POST /test/launched         the platform hears that a drive started (the
//                               preview service is released, as in the window)
//   GET  /test/invocations      the invocations so far (and forgets them)
//   POST /test/answers {cmd, answers}  scripts the next answers of a command or a
//                               shell command on both bridge paths (see scripted.hpp);
//                               {} without `cmd` forgets every script
// An HTML file gets the bridge shim as its first script: the desktop one, the
// phone one with ?host=phone, none with ?host=none. The page's own HTML files
// carry the window's content-security policy as a header.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "assets.hpp"
#include "http_server.hpp"
#include "ruvo_cfg/json_read.hpp"
#include "ruvo_launcher_api/api.hpp"
#include "ruvo_testing/ai_lists_fixture.hpp"
#include "ruvo_testing/drive_fixture.hpp"
#include "scripted.hpp"
#include "test_platform.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using page_host::Request;
using page_host::Response;

namespace {

// The commands the desktop window answers itself; here they only get recorded.
constexpr std::array<std::string_view, 13> kShellOwn = {
    "graphics_profile_import", "graphics_profile_export", "pick_folder", "pick_file", "pick_mod",
    "pick_hofs", "open_path", "open_url", "update_relaunch", "selftest_done", "fit_zoom",
    "nvidia_dlss_status", "nvidia_dlss_install"};

// Scripts, styles and fonts never change while a host runs: a browser context
// keeps them, so that each new document of a test loads only its HTML again.
// Documents themselves are always fetched anew (their shim depends on the query).
const std::pair<std::string, std::string> kKeep{"Cache-Control", "max-age=3600"};

struct Mount {
  std::string prefix;  // begins and ends with '/'
  fs::path dir;
};

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

Response text(int status, std::string body) { return {status, "text/plain; charset=utf-8", std::move(body)}; }

std::string content_type(const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".txt" || ext == ".md") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

bool read_file(const fs::path& file, std::string& out) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// A file below one of the mounts; never outside them ("..", empty segments refused).
bool find_file(const std::vector<Mount>& mounts, std::string path, fs::path& found) {
  if (path.empty() || path.back() == '/') path += "index.html";
  for (const auto& m : mounts) {
    if (path.compare(0, m.prefix.size(), m.prefix) != 0) continue;
    std::string rel = path.substr(m.prefix.size());
    fs::path candidate = m.dir;
    bool ok = !rel.empty();
    std::size_t start = 0;
    while (ok && start <= rel.size()) {
      auto slash = rel.find('/', start);
      std::string segment = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (segment.empty() || segment == "." || segment == ".." || segment.find('\0') != std::string::npos) ok = false;
      candidate /= segment;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    std::error_code ec;
    if (ok && fs::is_regular_file(candidate, ec)) {
      found = candidate;
      return true;
    }
  }
  return false;
}

std::string with_shim(std::string html, const std::string& mode) {
  if (mode == "none") return html;
  std::string tag = fmt::format("<script src=\"/__host/{}\"></script>", mode == "phone" ? "phone-shim.js" : "shim.js");
  auto head = html.find("<head>");
  if (head == std::string::npos) return tag + html;
  html.insert(head + 6, tag);
  return html;
}

// The phone host serves byte answers and content pictures from the content
// scheme's local host form; the page's policy lets the phone page reach it.
std::string policy_for(const std::string& mode) {
  std::string policy(kelvara_launcher_app::assets::security_policy());
  if (mode != "phone") return policy;
  for (std::string_view directive : {std::string_view("connect-src "), std::string_view("img-src ")}) {
    auto at = policy.find(directive);
    if (at != std::string::npos) policy.insert(at + directive.size(), "http://ruvo.localhost ");
  }
  return policy;
}

class PageHost {
 public:
  PageHost(std::vector<Mount> mounts, std::optional<std::string> selftest)
      : mounts_(std::move(mounts)), platform_(make_sink(), std::move(selftest)) {}

  page_host::Server server;

  Response handle(const Request& req) {
    if (req.method == "POST" && req.path == "/invoke") return invoke(req.body);
    if (req.method == "GET" && req.path.rfind("/bytes/", 0) == 0) return bytes(req);
    if (req.method == "POST" && req.path == "/test/emit") return emit(req.body);
    if (req.method == "POST" && req.path == "/test/answers") return script(req.body);
    if (req.method == "POST" && req.path == "/test/launched") {
      platform_.launched();
      return {200, "application/json", "null"};
    }
    if (req.method == "GET" && req.path == "/test/invocations") {
      std::lock_guard lock(log_mutex_);
      json out = std::move(log_);
      log_ = json::array();
      return {200, "application/json", dump(out)};
    }
    if (req.method != "GET") return text(405, "method not allowed");
    return file(req);
  }

 private:
  // Bodies are read as the window reads its messages: nesting past the shared
  // reader's limit is refused with an answer.
  static json read_body(std::string_view body) { return ruvo_cfg::json_read::parse(body).value_or(json()); }

  Response invoke(const std::string& body) {
    if (!ruvo_cfg::json_read::depth_within(body)) {
      return text(400, fmt::format("an invocation is JSON nested at most {} levels deep", ruvo_cfg::json_read::kMaxDepth));
    }
    json request = read_body(body);
    if (!request.is_object() || !request.contains("name") || !request["name"].is_string())
      return text(400, "an invocation is {name, args}");
    std::string name = request["name"];
    json args = request.value("args", json::object());
    {
      std::lock_guard lock(log_mutex_);
      log_.push_back({{"name", name}, {"args", args}});
    }
    if (name == "call" || name == "call_bytes") {
      if (!args.is_object() || !args.contains("cmd") || !args["cmd"].is_string())
        return text(400, "call needs {cmd, args}");
      std::string cmd = args["cmd"];
      json cmd_args = args.value("args", json::object());
      if (auto answer = scripted(cmd)) return *answer;
      if (name == "call") {
        auto answer = ruvo_launcher_api::call(cmd, cmd_args, platform_);
        if (!answer) return text(500, answer.error());
        return {200, "application/json", dump(*answer)};
      }
      return byte_answer(ruvo_launcher_api::call_bytes(cmd, cmd_args, platform_));
    }
    if (auto answer = scripted(name)) return *answer;
    for (auto own : kShellOwn)
      if (name == own) return {200, "application/json", "null"};
    return text(500, fmt::format("unknown command {}", name));
  }

  Response bytes(const Request& req) {
    std::string cmd = req.path.substr(7);
    json args = ruvo_cfg::json_read::parse(page_host::query_value(req.query, "args")).value_or(json::object());
    {
      std::lock_guard lock(log_mutex_);
      log_.push_back({{"name", "bytes"}, {"args", {{"cmd", cmd}, {"args", args}}}});
    }
    if (auto answer = scripted(cmd)) return *answer;
    return byte_answer(ruvo_launcher_api::call_bytes(cmd, args, platform_));
  }

  static Response byte_answer(const ruvo_launcher_api::Answer<ruvo_launcher_api::Bytes>& answer) {
    if (!answer) return text(500, answer.error());
    return {200, "application/octet-stream", std::string(answer->begin(), answer->end())};
  }

  // The scripted answer of the next call of `name`, after its delay (each
  // connection has a thread of its own); none for the real answer.
  std::optional<Response> scripted(const std::string& name) {
    auto next = scripts_.next(name);
    if (!next) return std::nullopt;
    if (next->delay.count() > 0) std::this_thread::sleep_for(next->delay);
    switch (next->kind) {
      case page_host::Scripted::Kind::Value: return Response{200, "application/json", dump(next->value)};
      case page_host::Scripted::Kind::Error: return text(500, next->text);
      case page_host::Scripted::Kind::Bytes: return Response{200, "application/octet-stream", next->text};
      case page_host::Scripted::Kind::Real: break;
    }
    return std::nullopt;
  }

  Response script(const std::string& body) {
    json request = read_body(body);
    if (!request.is_object()) return text(400, "a script is {cmd, answers}");
    if (!request.contains("cmd")) {
      scripts_.clear();
      return {200, "application/json", "null"};
    }
    if (!request["cmd"].is_string()) return text(400, "a script is {cmd, answers}");
    if (auto problem = scripts_.set(request["cmd"].get<std::string>(), request.value("answers", json())))
      return text(400, *problem);
    return {200, "application/json", "null"};
  }

  Response emit(const std::string& body) {
    json request = read_body(body);
    if (!request.is_object() || !request.contains("event") || !request["event"].is_string())
      return text(400, "an event is {event, payload}");
    platform_.emit(request["event"].get<std::string>(), request.value("payload", json()));
    return {200, "application/json", "null"};
  }

  Response file(const Request& req) {
    fs::path found;
    std::string body;
    if (req.path.rfind("/__host/", 0) == 0) {
      std::string name = req.path.substr(8);
      if (name != "shim.js" && name != "phone-shim.js") return text(404, "not found");
      found = fs::path(KELVARA_PAGE_HOST_SHIMS) / name;
    } else if (!find_file(mounts_, req.path, found)) {
      return embedded(req);
    }
    if (!read_file(found, body)) return text(404, "not found");
    std::string type = content_type(found);
    if (found.extension() == ".html") {
      body = with_shim(std::move(body), page_host::query_value(req.query, "host"));
      return {200, type, std::move(body)};
    }
    return {200, type, std::move(body), {kKeep}};
  }

  // The page's own files come from the same embedded table the program serves;
  // only an exact path answers here (the window's fallbacks would hide a missing file).
  static Response embedded(const Request& req) {
    std::string rel;
    if (!page_host::percent_decode(req.path, rel)) return text(404, "not found");
    if (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    if (rel.empty() || rel.back() == '/') rel += "index.html";
    auto body = kelvara_launcher_app::assets::read(rel);
    if (!body) return text(404, "not found");
    const bool html = rel.size() >= 5 && rel.compare(rel.size() - 5, 5, ".html") == 0;
    Response answer{200, std::string(kelvara_launcher_app::assets::content_type(rel)), {}, {}};
    if (html) {
      const std::string mode = page_host::query_value(req.query, "host");
      *body = with_shim(std::move(*body), mode);
      answer.headers.emplace_back("Content-Security-Policy", policy_for(mode));
    } else {
      answer.headers.push_back(kKeep);
    }
    answer.body = std::move(*body);
    return answer;
  }

  std::vector<Mount> mounts_;
  page_host::Scripts scripts_;
  page_host::TestPlatform::Sink make_sink() {
    return [this](std::string_view event, const std::string& data) { server.broadcast(event, data); };
  }

  page_host::TestPlatform platform_;
  std::mutex log_mutex_;
  json log_ = json::array();
};

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<Mount> mounts;
  std::optional<std::string> selftest;
  unsigned long port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::stoul(argv[++i]);
    } else if (arg == "--drive-fixture") {
      const char* game = std::getenv("RUVO_ROOT");
      const char* added = std::getenv("RUVO_CONTENT");
      if (game == nullptr || added == nullptr) {
        std::cerr << "page host: --drive-fixture needs RUVO_ROOT and RUVO_CONTENT\n";
        return 2;
      }
      try {
        ruvo_testing::content::write_drive_fixture(game, added);
      } catch (const std::exception& e) {
        std::cerr << "page host: the drive fixture: " << e.what() << "\n";
        return 1;
      }
    } else if (arg == "--ai-lists-fixture") {
      const char* game = std::getenv("RUVO_ROOT");
      if (game == nullptr) {
        std::cerr << "page host: --ai-lists-fixture needs RUVO_ROOT\n";
        return 2;
      }
      try {
        ruvo_testing::content::write_ai_lists_fixture(game);
      } catch (const std::exception& e) {
        std::cerr << "page host: the AI-lists fixture: " << e.what() << "\n";
        return 1;
      }
    } else if (arg == "--timetable-fixture") {
      const char* game = std::getenv("RUVO_ROOT");
      if (game == nullptr) {
        std::cerr << "page host: --timetable-fixture needs RUVO_ROOT\n";
        return 2;
      }
      try {
        ruvo_testing::content::write_timetable_fixture(game);
      } catch (const std::exception& e) {
        std::cerr << "page host: the timetable fixture: " << e.what() << "\n";
        return 1;
      }
    } else if (arg == "--selftest" && i + 1 < argc) {
      selftest = argv[++i];
    } else if (arg == "--mount" && i + 1 < argc) {
      std::string mount = argv[++i];
      auto eq = mount.find('=');
      if (eq == std::string::npos || mount.empty() || mount[0] != '/') {
        std::cerr << "page host: --mount wants /PREFIX/=DIR\n";
        return 2;
      }
      std::string prefix = mount.substr(0, eq);
      if (prefix.back() != '/') prefix += '/';
      mounts.push_back({prefix, fs::path(mount.substr(eq + 1))});
    } else {
      std::cerr << "usage: kelvara_page_host [--port N] [--selftest NAME] --mount /PREFIX/=DIR ...\n";
      return 2;
    }
  }
  // Longer prefixes first, so that a mounted sub-folder wins over the root.
  std::stable_sort(mounts.begin(), mounts.end(),
                   [](const Mount& a, const Mount& b) { return a.prefix.size() > b.prefix.size(); });

  PageHost host(std::move(mounts), std::move(selftest));
  if (!host.server.listen(static_cast<std::uint16_t>(port))) {
    std::perror("page host: cannot listen on 127.0.0.1");
    return 1;
  }
  std::cout << "page host: http://127.0.0.1:" << host.server.port() << "/" << std::endl;
  host.server.serve([&host](const Request& req) { return host.handle(req); }, "/events");
}
