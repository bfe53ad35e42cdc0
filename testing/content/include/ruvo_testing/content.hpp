// Writers of the game's content files for tests and benchmarks: map folders
// with their global file, tiles, AI lists, Chrono scenarios, calendar and
// descriptions; weather files; tutorial pages; the airport list; vehicle
// folders; and seeded generators of many map folders and many bus folders. One writer per file kind, so that every test
// that needs such a file builds it the same way. Texts are made here, never
// taken from the real game, and never through the readers under test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvo_testing::content {

namespace fs = std::filesystem;

// ---- the game's text layout ------------------------------------------------

// The lines, each ended by CR LF, as the game writes its files.
std::string crlf(std::initializer_list<std::string_view> lines);
std::string crlf(const std::vector<std::string>& lines);

// A number as text, the way the game files write them (shortest form).
std::string num(double v);
std::string num(std::int64_t v);

// How a writer stores its text: UTF-8 as given, windows-1252 (every character
// must have a byte there), or UTF-16 with its byte-order mark.
enum class Encoding { Utf8, Windows1252, Utf16Le, Utf16Be };

// UTF-8 text in the encoding; throws when windows-1252 has no byte for a character.
std::string encoded(std::string_view utf8, Encoding encoding);

// Writes exactly these bytes, creating the parent folders; throws on failure.
void write_bytes(const fs::path& path, std::string_view bytes);

// ---- map files ---------------------------------------------------------------

// One entry of "[entrypoints]": the twelve lines the game writes.
struct EntryPoint {
  std::int32_t index = 0;
  std::int64_t object = 0;
  std::int32_t tile = 0;
  std::string name;
  double x = 0, y = 0, z = 0;
  std::int32_t extra = 0;
  std::array<double, 4> rotation{0, 0, 0, 1};  // quaternion x, y, z, w
};
std::string entry_point_lines(const EntryPoint& e);

struct TileRef {
  std::int32_t x = 0, y = 0;
  std::string file;  // as written, e.g. "tile_0_0.map"
};

// A map's global.cfg. Keywords are written only for what is set.
struct GlobalSpec {
  std::string name;
  std::string friendly_name;
  std::vector<std::string> description;  // lines of "[description]", closed by "[end]"
  std::optional<std::pair<std::int32_t, std::int32_t>> years;
  std::vector<std::string> transport;  // "bus", "tram", ... each as "[bus_transport]"
  std::vector<EntryPoint> entry_points;
  std::vector<TileRef> tiles;  // "[map]" entries
  bool world_coordinates = false;
  std::string more;         // further text in the game's syntax, appended as it is
  std::size_t pad_to = 0;  // "[groundtex]" blocks appended until the text is this long
};
std::string global_text(const GlobalSpec& g);

// "[map]" entries for an n x n square of tiles named "tile_X_Y.map".
std::vector<TileRef> square_of_tiles(std::int32_t n);

// An "[object]" block of a tile in the newest layout.
struct TileObject {
  std::string file;
  std::int64_t id = 0;
  double x = 0, y = 0, rotation = 0;
  std::string label;
};
std::string object_block(const TileObject& o);

// A tile of about `bytes` bytes in the proportions of a town tile: objects,
// splines with their open lists and attachments; `entry_point_object` puts one
// object of kStopObject in its middle. The same seed gives the same bytes.
std::string town_tile(std::size_t bytes, unsigned seed, bool entry_point_object);

// The scenery objects town_tile places: a stop with an entry-point line and
// twelve trees ("Sceneryobjects\Trees\tree_N.sco").
inline constexpr std::string_view kStopObject = "Sceneryobjects\\Stops\\stop.sco";
std::string scenery_object_text(bool entry_point);
// Writes the stop and the trees below `root`; answers the files written.
std::vector<fs::path> write_town_objects(const fs::path& root);

// An AI group: a plain "[aigroup_2]" with weighted vehicles, or a depot
// "[aigroup_depot]" whose vehicles each become a type group with fleet lines.
struct AiGroupSpec {
  std::string name;
  std::optional<std::string> hof;  // a plain group writes an empty line without one
  bool depot = false;
  std::vector<std::string> vehicles;
  std::vector<std::string> fleet;  // depot only: the lines of each type group
};
std::string ai_group_text(const AiGroupSpec& g);
std::string ailists_text(const std::vector<AiGroupSpec>& groups);

// A Chrono scenario's Chrono.cfg; an empty date is left out.
struct ChronoSpec {
  std::string start;
  std::string end;
  std::vector<std::string> deactivate_lines;
};
std::string chrono_text(const ChronoSpec& c);

// Holidays.txt: single days and periods, dates as date codes.
struct Holiday {
  std::string day;
  std::string name;
};
struct HolidayPeriod {
  std::string from, to;
  std::string name;
};
std::string holidays_text(const std::vector<Holiday>& days, const std::vector<HolidayPeriod>& periods);

// timezone.txt: the zone and, when given, the location lines (latitude and
// longitude as written, e.g. "52.5" or "-33.9 S").
std::string timezone_text(std::string_view zone, const std::vector<std::string>& location);

// A description file (X_LLL.dsc): names, then the description, in its encoding.
struct DscSpec {
  std::vector<std::string> names;
  std::vector<std::string> description;
  Encoding encoding = Encoding::Utf8;
  std::string header = "[name]";  // "[friendlyname]" or another spelling
};
std::string dsc_bytes(const DscSpec& d);
// The description file of a content file in a language: beside it, "{stem}_{LLL}.dsc".
fs::path dsc_path(const fs::path& content_file, std::string_view language);

// A map folder below root/"maps": global.cfg (in its encoding), tiles, the AI
// lists, descriptions by language, calendar, time zone and Chrono scenarios.
struct MapFolder {
  std::string folder;
  GlobalSpec global;
  Encoding encoding = Encoding::Utf8;
  std::map<std::string, std::string> tiles;  // file name -> text
  std::optional<std::vector<AiGroupSpec>> ailists;
  std::map<std::string, DscSpec> descriptions;  // language code -> description of global.cfg
  std::optional<std::string> holidays;
  std::optional<std::string> timezone;
  std::map<std::string, ChronoSpec> chrono;  // scenario folder -> its Chrono.cfg
};
// Answers the map folder.
fs::path write_map(const fs::path& root, const MapFolder& map);

// ---- weather, tutorials, airports ---------------------------------------------

// A weather file (Weather/X.rwt); each block is written only when set.
struct WeatherSpec {
  std::string name;
  std::vector<std::string> description;
  std::optional<std::string> temp;     // "[temp]": temperature, dew point
  std::optional<std::string> fog;      // "[fog]": visibility, fog value
  std::optional<std::string> clouds;   // "[clouds]": kind, base
  std::vector<std::string> precip;     // "[precip]": kind, intensity, ...
  std::vector<std::string> groundwet;  // "[groundwet]"
  bool snow = false;
};
std::string weather_text(const WeatherSpec& w);
// root/"Weather"/file_name; answers the path.
fs::path write_weather(const fs::path& root, std::string_view file_name, const WeatherSpec& w);

// A lesson page of the game's "Tutorials" folder (menu_N_LLL.html).
struct TutorialPage {
  std::string style;  // a "<style>" block before the content, when not empty
  std::string title;  // the "<h2>" heading
  std::vector<std::string> paragraphs;  // "<p>...</p>", markup inside kept as given
  std::vector<std::string> items;       // "<ul><li>...</ul>"
};
std::string tutorial_html(const TutorialPage& p);
// game/"Tutorials"/"menu_{n}_{language}.html"; answers the path.
fs::path write_tutorial(const fs::path& game, int number, std::string_view language, const TutorialPage& p);

// Weather/ICAO.txt: "CODE - Label" lines.
std::string icao_text(const std::vector<std::pair<std::string, std::string>>& airports);
fs::path write_icao(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& airports);

// ---- many maps -------------------------------------------------------------------

struct MapGeneration {
  std::size_t maps = 100;
  std::size_t global_bytes = 100'000;  // each global.cfg padded to this size
  std::size_t object_every = 10;       // every n-th map lists no entry points: its tiles hold them
  std::size_t tiles = 16;              // tiles of such a map
  std::size_t tile_bytes = 20'000;
  std::size_t windows1252_every = 10;  // every n-th map's global.cfg and description in windows-1252
  std::size_t description_every = 5;   // every n-th map has an English description file
  unsigned seed = 1;
};

struct GeneratedMaps {
  std::vector<fs::path> folders;
  // Every file a listing of the maps reads, in folder order: global files, AI
  // lists, descriptions, the tiles of maps that take their entry points from
  // objects, and the object files.
  std::vector<fs::path> files_read;
};

// Map folders "Map 0000", "Map 0001", ... below root/"maps", with the scenery
// objects their tiles place; the same seed gives the same bytes.
GeneratedMaps generate_maps(const fs::path& root, const MapGeneration& g);

// ---- vehicle folders ------------------------------------------------------------

// A vehicle file (".bus" or ".rvh"). Keywords are written only for what is set.
struct BusSpec {
  bool friendly = true;  // "[friendlyname]" with the next three lines
  std::string manufacturer, type_name, default_paint;
  std::vector<std::string> description;  // "[description]" ... "[end]"
  std::optional<std::string> model;      // "[model]"
  std::optional<std::string> numbers;    // "[number]": the number list
  std::optional<std::string> plates;     // "[registration_list]": the plate list
  std::vector<std::string> transport;    // "bus", "tram", ... each as "[tram_transport]"
  std::string more;                      // further text in the game's syntax
  std::size_t pad_to = 0;                // axles and cameras appended until the text is this long
  Encoding encoding = Encoding::Utf8;
};
std::string bus_text(const BusSpec& b);

// A model description file: meshes, texture-change folders ("[CTC]": name,
// folder, number) and parts taken from elsewhere ("..\Pack\part.o3d" lines).
struct ModelSpec {
  std::vector<std::string> meshes{"body.o3d"};
  std::vector<std::pair<std::string, std::string>> ctc;  // name, texture folder
  std::vector<std::string> borrowed;                     // lines beginning with ".."
  std::size_t pad_to = 0;                                // "[mesh]" blocks appended up to this size
};
std::string model_text(const ModelSpec& m);

// A paint scheme file (".cti"): per paint its "[item]" and "[setvar]" lines.
struct PaintItem {
  std::string name;
  std::vector<std::pair<std::string, std::string>> setvars;  // variable, value as written
};
std::string paint_file_text(const std::vector<PaintItem>& items);

// A HOF file with its display name and a terminus.
std::string hof_text(std::string_view name);

// A folder below root/"Vehicles": every file by its relative path ('/'
// between components); answers the folder.
struct VehicleFolder {
  std::string folder;
  std::map<std::string, std::string> files;
};
fs::path write_vehicle_folder(const fs::path& root, const VehicleFolder& v);

// A texture of `bytes` bytes that is no text (a DDS header, then noise).
std::string binary_texture(std::size_t bytes, unsigned seed);

// ---- many bus folders --------------------------------------------------------------

struct BusGeneration {
  std::size_t folders = 100;
  std::size_t folder_bytes = 300'000;  // text per folder, about: bus files, model, paints, HOF, lists
  std::size_t buses_per_folder = 3;
  std::size_t windows1252_every = 10;  // every n-th text file in windows-1252
  std::size_t repaint_every = 0;       // every n-th folder only textures and a paint file (0: none)
  unsigned seed = 1;
};

struct GeneratedBuses {
  std::vector<fs::path> folders;
  std::size_t vehicles = 0;  // vehicle files the folders offer
  // Every file a scan of the folders reads, in folder order.
  std::vector<fs::path> files_read;
};

// Folders "Bus 0000", "Bus 0001", ... below root/"Vehicles", each with its
// buses in a subfolder-free layout, a shared model with two paint folders,
// HOFs, numbers and plates; the same seed gives the same bytes.
GeneratedBuses generate_bus_folders(const fs::path& root, const BusGeneration& g);

}  // namespace ruvo_testing::content
