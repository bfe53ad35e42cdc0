// ruvo-test-http-server: the scripted test server as a program, for tests that
// run other programs against it and for a person trying the network code.
//
//   ruvo-test-http-server ROUTES.json
//
// ROUTES.json maps paths to routes: {"/file": {"status": 200, "body": "...",
// "generated": N, "ranges": true, "fail_times": N, "fail_status": 503,
// "stall_after": N, "cut_after": N, "no_length": false, "location": "...",
// "headers": ["Name: value"]}}. The program prints its port on the first line
// of standard output, serves until its standard input ends, and then prints
// one line per request it got ("METHOD TARGET") and leaves; stalled answers
// are cut off then. Test-only; never installed.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "ruvo_testing/http_server.hpp"

namespace {

using nlohmann::json;

ruvo_testing::http::Route route_of(const json& j) {
  ruvo_testing::http::Route r;
  r.status = j.value("status", 200);
  r.body = j.value("body", std::string());
  r.generated = j.value("generated", std::uint64_t{0});
  r.ranges = j.value("ranges", true);
  r.fail_times = j.value("fail_times", 0);
  r.fail_status = j.value("fail_status", 503);
  if (j.contains("stall_after")) r.stall_after = j["stall_after"].get<std::uint64_t>();
  if (j.contains("cut_after")) r.cut_after = j["cut_after"].get<std::uint64_t>();
  r.no_length = j.value("no_length", false);
  r.location = j.value("location", std::string());
  r.headers = j.value("headers", std::vector<std::string>());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (argc != 2) {
    std::fputs("usage: ruvo-test-http-server ROUTES.json\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const json routes = json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  if (!routes.is_object()) {
    std::fputs("ruvo-test-http-server: the routes are not a JSON object\n", stderr);
    return 2;
  }
  try {
    ruvo_testing::http::Server server;
    for (const auto& [path, route] : routes.items()) server.route(path, route_of(route));
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    char buf[256];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
    for (const auto& r : server.requests()) std::printf("%s %s\n", r.method.c_str(), r.target.c_str());
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ruvo-test-http-server: %s\n", e.what());
    return 1;
  }
  return 0;
}
