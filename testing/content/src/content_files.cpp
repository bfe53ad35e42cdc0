// Writers of weather files, tutorial pages and the airport list.
#include "ruvo_testing/content.hpp"

namespace ruvo_testing::content {

namespace {

// The value lines of a block, written compactly in the writers' structs as one text split at '\n' ("20\n10").
std::vector<std::string> value_lines(std::string_view values) {
  // Cuts at each '\n', so "20\n10" gives "20" and "10". An empty text still gives one empty line,
  // and a '\n' at the end gives an extra empty one.
  std::vector<std::string> out;
  while (true) {
    const std::size_t lf = values.find('\n');
    // Without a further '\n', lf is npos and substr takes all that is left, which is the last
    // line.
    out.emplace_back(values.substr(0, lf));
    if (lf == std::string_view::npos) break;
    values.remove_prefix(lf + 1);
  }
  return out;
}

}  // namespace

// Temperature, fog and clouds come as one text and go through value_lines; precipitation and
// ground wetness are lists already. An optional that is set but empty still writes its keyword and
// one empty line.
std::string weather_text(const WeatherSpec& w) {
  std::string s;
  if (!w.name.empty()) s += crlf({"[name]", w.name});
  if (!w.description.empty()) s += crlf({"[description]"}) + crlf(w.description) + crlf({"[end]"});
  if (w.temp) s += crlf({"[temp]"}) + crlf(value_lines(*w.temp));
  if (w.fog) s += crlf({"[fog]"}) + crlf(value_lines(*w.fog));
  if (w.clouds) s += crlf({"[clouds]"}) + crlf(value_lines(*w.clouds));
  if (!w.precip.empty()) s += crlf({"[precip]"}) + crlf(w.precip);
  if (!w.groundwet.empty()) s += crlf({"[groundwet]"}) + crlf(w.groundwet);
  // Snow is a bare keyword with no value lines.
  if (w.snow) s += crlf({"[snow]"});
  return s;
}

fs::path write_weather(const fs::path& root, std::string_view file_name, const WeatherSpec& w) {
  const fs::path path = root / "Weather" / file_name;
  write_bytes(path, weather_text(w));
  return path;
}

// Title, paragraphs and items go in unescaped, so a test's markup reaches the page as markup.
std::string tutorial_html(const TutorialPage& p) {
  std::string s = "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n";
  if (!p.style.empty()) s += "<style>\r\n" + p.style + "\r\n</style>\r\n";
  s += "</head>\r\n<body>\r\n<h2>" + p.title + "</h2>\r\n";
  for (const std::string& para : p.paragraphs) s += "<p>" + para + "</p>\r\n";
  if (!p.items.empty()) {
    s += "<ul>\r\n";
    // HTML lets the end tag of a list item be left out, so a reader of these pages must cope
    // without it.
    for (const std::string& item : p.items) s += "<li>" + item + "\r\n";
    s += "</ul>\r\n";
  }
  return s + "</body>\r\n</html>\r\n";
}

fs::path write_tutorial(const fs::path& game, int number, std::string_view language, const TutorialPage& p) {
  // The widening to int64_t picks the overload: a plain int converts equally well to double, and
  // the call would be ambiguous.
  const fs::path path =
      game / "Tutorials" / ("menu_" + num(std::int64_t{number}) + "_" + std::string(language) + ".html");
  write_bytes(path, tutorial_html(p));
  return path;
}

std::string icao_text(const std::vector<std::pair<std::string, std::string>>& airports) {
  std::string s;
  // The joined text, such as "EDDB - Berlin Brandenburg", is a temporary that lives until the
  // statement ends, so the view crlf takes on it stays valid.
  for (const auto& [code, label] : airports) s += crlf({code + " - " + label});
  return s;
}

fs::path write_icao(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& airports) {
  const fs::path path = root / "Weather" / "ICAO.txt";
  write_bytes(path, icao_text(airports));
  return path;
}

}  // namespace ruvo_testing::content
