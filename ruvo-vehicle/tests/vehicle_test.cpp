/*
 * Checks how the text of a vehicle file becomes a Vehicle. Nearly all cases sit in one table: a
 * text is parsed from memory under a given path, and a function then looks at the fields that
 * matter. Many cases turn on how many lines a block takes, because a line taken as a value is no
 * longer seen as a keyword. Further tests cover the rail blocks, loading from disk with its path
 * lookups, and very large broken files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ruvo_cfg/text.hpp"
#include "ruvo_testing/fixtures.hpp"
#include "ruvo_vehicle/vehicle.hpp"

using namespace ruvo_vehicle;
using ruvo_cfg::CfgFile;
using ruvo_cfg::TransportMode;

namespace {

Vehicle parsed(std::string_view text, const char* name = "/vehicles/Bus/bus.bus") {
  return Vehicle::parse(CfgFile::from_bytes(name, text));
}

// Each case brings its own check, since nearly every one looks at other fields of the vehicle.
struct ReaderCase {
  const char* what;
  const char* file;
  std::string text;
  std::function<void(const Vehicle&)> check;
};

}  // namespace

TEST(VehicleReader, EdgeCases) {
  // An .rvh file without [type] has type 0, a bus has none; the extension is compared without
  // regard to case.
  const ReaderCase cases[] = {
      {"rvh without [type]", "/v/a.RVH", "", [](const Vehicle& v) { EXPECT_EQ(v.vehicle_type, 0); }},
      {"bus without [type]", "/v/a.bus", "", [](const Vehicle& v) { EXPECT_EQ(v.vehicle_type, std::nullopt); }},
      {"[type] on a bus", "/v/a.bus", "[type]\n2\n", [](const Vehicle& v) { EXPECT_EQ(v.vehicle_type, 2); }},
      {"no [mass]", "/v/a.bus", "", [](const Vehicle& v) { EXPECT_EQ(v.mass, 1.0F); }},
      {"[Mass] is no keyword", "/v/a.bus", "[Mass]\n12\n[type]\n3\n",
       [](const Vehicle& v) {
         // The mass keeps its default of 1 since the keyword differs in case. Even so, [Mass] is
         // not listed among the unknown blocks.
         EXPECT_EQ(v.mass, 1.0F);
         EXPECT_EQ(v.vehicle_type, 3);
         EXPECT_TRUE(v.unknown_blocks.empty());
       }},
      {"markers any case, own names only as written", "/v/a.bus",
       "[Bus_Transport]\n[ tram_transport ]\n[Rail_Power]\nwire\n",
       [](const Vehicle& v) {
         // Transport markers are matched in any case and with blanks inside the brackets.
         EXPECT_TRUE(v.modes.contains(TransportMode::Bus));
         EXPECT_TRUE(v.modes.contains(TransportMode::Tram));
         EXPECT_EQ(v.rail_power, PowerKind::Unset);
         // [Rail_Power] is not matched in this spelling, but it is reported together with its
         // line, counted from 1.
         ASSERT_EQ(v.unknown_blocks.size(), 1U);
         EXPECT_EQ(v.unknown_blocks[0], (std::pair<std::string, std::size_t>{"Rail_Power", 3}));
       }},
      {"[number] as the last line", "/v/a.bus", "[number]",
       [](const Vehicle& v) { EXPECT_EQ(v.number_file, ""); }},
      {"registration list, padded name, then a keyword line", "/v/a.bus",
       "[registration_list]\n  plates.txt  \n[mass]\n5\n",
       [](const Vehicle& v) {
         // The block ends at the [mass] line instead of swallowing it, so the other entries stay
         // empty and the mass is read.
         ASSERT_TRUE(v.registration_list);
         EXPECT_EQ(*v.registration_list, (std::array<std::string, 3>{"plates.txt", "", ""}));
         EXPECT_EQ(v.registration_texts, (std::array<std::string, 2>{"", ""}));
         EXPECT_EQ(v.registration, RegistrationKind::List);
         EXPECT_EQ(v.mass, 5.0F);
       }},
      {"automatic after free", "/v/a.bus", "[registration_free]\n[registration_automatic]\n B-%d \nx\n",
       [](const Vehicle& v) {
         // Both blocks leave their mark, but the later one decides the kind. The texts keep their
         // outer blanks, unlike the file name of a list.
         EXPECT_TRUE(v.registration_free);
         EXPECT_EQ(v.registration, RegistrationKind::Automatic);
         EXPECT_EQ(v.registration_texts, (std::array<std::string, 2>{" B-%d ", "x"}));
       }},
      {"[mass] directly before [cog]", "/v/a.bus", "[mass]\n[cog]\n1\n2\n3\n",
       [](const Vehicle& v) {
         // [mass] takes the next line whatever it is. "[cog]" is no number and gives 0, and as it
         // is used up, no centre of gravity is read from the three lines after it.
         EXPECT_EQ(v.mass, 0.0F);
         EXPECT_FALSE(v.cog);
       }},
      {"[mass] with a trailing blank", "/v/a.bus", "[mass] \n7\n",
       [](const Vehicle& v) { EXPECT_EQ(v.mass, 1.0F); }},
      {"disabled [mass]", "/v/a.bus", "-<DISABLED>-\n[mass]\n9\n-<ENABLED>-\n[type]\n4\n",
       [](const Vehicle& v) {
         // Keywords between the two markers are passed over, and reading resumes after the second
         // one.
         EXPECT_EQ(v.mass, 1.0F);
         EXPECT_EQ(v.vehicle_type, 4);
       }},
      {"view schedule before and after cameras", "/v/a.bus",
       "[view_ticketselling]\n" + std::string(3, ' ') + "\n" +
           [] {
             // Three cameras of seven values each, between the two view keywords.
             std::string s;
             for (int i = 0; i < 3; ++i) s += "[add_camera_driver]\n1\n2\n3\n4\n5\n6\n7\n";
             return s;
           }() + "[view_schedule]\n",
       [](const Vehicle& v) {
         // A view keyword points to the last camera read so far. Before any camera that is 0,
         // after three it is 3 - 1 = 2.
         EXPECT_EQ(v.view_ticketselling, 0U);
         EXPECT_EQ(v.view_schedule, 2U);
         ASSERT_EQ(v.driver_cameras.size(), 3U);
         EXPECT_EQ(v.driver_cameras[2].position, (std::array<float, 3>{1, 2, 3}));
         EXPECT_EQ(v.driver_cameras[2].view, (std::array<float, 4>{4, 5, 6, 7}));
       }},
      {"reflexion cameras", "/v/a.bus",
       "[add_camera_reflexion_2]\n1\n2\n3\n4\n5\n6\n7\n8\n[add_camera_reflexion_static]\n0\n0\n0\n0\n0\n0\n0\n",
       [](const Vehicle& v) {
         // The _2 form takes an eighth value as extra; the static form stops at seven and leaves
         // extra unset.
         ASSERT_EQ(v.reflexion_cameras.size(), 2U);
         EXPECT_EQ(v.reflexion_cameras[0].extra, 8.0F);
         EXPECT_FALSE(v.reflexion_cameras[1].extra);
         EXPECT_TRUE(v.reflexion_cameras[1].is_static);
       }},
      {"[couple_back] with TRUE", "/v/a.bus", "[couple_back]\nrear.bus\nTRUE\n",
       [](const Vehicle& v) {
         // The flag word is accepted in any case.
         EXPECT_EQ(v.couple_back, "rear.bus");
         EXPECT_TRUE(v.couple_back_flag);
       }},
      {"[couple_back] with 1 left for the keyword search", "/v/a.bus", "[couple_back]\nrear.bus\n1\n",
       [](const Vehicle& v) {
         // A "1" does not count as true; the line is not taken and goes back to the keyword
         // search.
         EXPECT_EQ(v.couple_back, "rear.bus");
         EXPECT_FALSE(v.couple_back_flag);
       }},
      {"[couple] then a keyword after the name", "/v/a.bus",
       "[couple_front]\nf.bus\ntrue\n[couple]\ng.bus\n[mass]\n3\n",
       [](const Vehicle& v) {
         // [couple] fills the same fields as [couple_front]. The later block replaces the name and
         // also clears the flag set by the first, since no "true" follows it.
         EXPECT_EQ(v.couple_front, "g.bus");
         EXPECT_FALSE(v.couple_front_flag);
         EXPECT_EQ(v.mass, 3.0F);
       }},
      {"bounding box signs", "/v/a.bus", "[boundingbox]\n-2\n-3\n-4\n1\n2\n-3\n",
       [](const Vehicle& v) { EXPECT_EQ(v.bounding_box, (std::array<float, 6>{2, 3, 4, 1, 2, -3})); }},
      {"dirt rate 35", "/v/a.bus", "[procedural_dirt_rate]\n35\n",
       [](const Vehicle& v) { EXPECT_EQ(v.procedural_dirt_rate, 20.0F); }},
      {"dirt rate -1", "/v/a.bus", "[procedural_dirt_rate]\n-1\n",
       [](const Vehicle& v) { EXPECT_EQ(v.procedural_dirt_rate, 0.0F); }},
      {"[varnamelist] counts 5 with two lines left", "/v/a.bus", "[varnamelist]\n5\nvars.txt\n  \n",
       [](const Vehicle& v) {
         // The count is cut down to the lines there are, and the blank one gives no entry.
         ASSERT_EQ(v.scripts.varnamelist.size(), 1U);
         EXPECT_EQ(v.scripts.varnamelist[0].filename(), "vars.txt");
       }},
      {"[varnamelist] counts -3", "/v/a.bus", "[varnamelist]\n-3\nvars.txt\n",
       [](const Vehicle& v) { EXPECT_TRUE(v.scripts.varnamelist.empty()); }},
      {"a list takes keyword lines", "/v/a.bus", "[script]\n2\n[mass]\nmain.osc\n[constfile]\n1\nc.txt\n",
       [](const Vehicle& v) {
         // The count alone says how many lines belong to the list. "[mass]" therefore becomes the
         // first script and the mass stays at its default, while [constfile] after the two lines
         // is a keyword again.
         EXPECT_EQ(v.mass, 1.0F);
         ASSERT_EQ(v.scripts.script.size(), 2U);
         EXPECT_EQ(v.scripts.script[1].filename(), "main.osc");
         EXPECT_EQ(v.scripts.constfile.size(), 1U);
       }},
      {"axle keyed, comma and ACHSE_ANTRIEB", "/v/a.bus", "[newachse]\nachse_long\n2,5\nACHSE_ANTRIEB\n1\n",
       [](const Vehicle& v) {
         // In the keyed form the keys are read in any case and a comma works as decimal sign.
         // Values not given keep their defaults, here a width of 2.
         ASSERT_EQ(v.axles.size(), 1U);
         EXPECT_EQ(v.axles[0].position, 2.5F);
         EXPECT_TRUE(v.axles[0].driven);
         EXPECT_EQ(v.axles[0].max_width, 2.0F);
       }},
      {"axle positional", "/v/a.bus", "[newachse]\n2.5\n1.9\n1.4\n0.9\n[mass]\n2\n",
       [](const Vehicle& v) {
         // A plain number right after the keyword starts the positional form. It ends early at the
         // next keyword, leaving spring and driven at their defaults and [mass] to be read.
         ASSERT_EQ(v.axles.size(), 1U);
         const Axle& a = v.axles[0];
         EXPECT_EQ((std::array{a.position, a.max_width, a.min_width, a.wheel_diameter, a.spring}),
                   (std::array{2.5F, 1.9F, 1.4F, 0.9F, 0.0F}));
         EXPECT_FALSE(a.driven);
         EXPECT_EQ(v.mass, 2.0F);
       }},
      {"axle positional, all nine and one more", "/v/a.bus", "[newachse]\n1\n2\n3\n4\n5\n6\n7\n1\n9\n10\n",
       [](const Vehicle& v) {
         // Nine values are the most: the eighth is the drive flag, the ninth the inverse inertia,
         // and the 10 after it is ignored.
         ASSERT_EQ(v.axles.size(), 1U);
         EXPECT_EQ(v.axles[0].damper, 7.0F);
         EXPECT_TRUE(v.axles[0].driven);
         EXPECT_EQ(v.axles[0].inertia_inv, 9.0F);
       }},
      {"axle with a comma is not positional", "/v/a.bus", "[newachse]\n2,5\n1.9\nachse_feder\n3\n",
       [](const Vehicle& v) {
         // "2,5" does not start the positional form, so both number lines are passed over and the
         // position stays 0. The key after them still works.
         ASSERT_EQ(v.axles.size(), 1U);
         EXPECT_EQ(v.axles[0].position, 0.0F);
         EXPECT_EQ(v.axles[0].max_width, 2.0F);
         EXPECT_EQ(v.axles[0].spring, 3.0F);
       }},
      {"axle driven by words", "/v/a.bus", "[newachse]\nachse_antrieb\nTrue\n[newachse]\nachse_antrieb\nyes\n",
       [](const Vehicle& v) {
         // "True" counts as driven in this spelling; "yes" does not.
         ASSERT_EQ(v.axles.size(), 2U);
         EXPECT_TRUE(v.axles[0].driven);
         EXPECT_FALSE(v.axles[1].driven);
       }},
      {"[newachse] right before a keyword", "/v/a.bus", "[newachse]\n[mass]\n4\n",
       [](const Vehicle& v) {
         // An empty block still adds an axle, with all defaults, and does not use up the keyword
         // that follows.
         ASSERT_EQ(v.axles.size(), 1U);
         EXPECT_EQ(v.axles[0].wheel_diameter, 1.0F);
         EXPECT_EQ(v.mass, 4.0F);
       }},
      {"attachment", "/v/a.bus", "[new_attachment]\nATTACH_TRANS\n1\n2\n3\nnote\nattach_rot_y\n90\n[mass]\n6\n",
       [](const Vehicle& v) {
         // The key sets the number of values, three for attach_trans and one for attach_rot_y. The
         // line "note" in between is skipped without ending the block.
         ASSERT_EQ(v.attachments.size(), 1U);
         const auto& e = v.attachments[0].attach_entries;
         ASSERT_EQ(e.size(), 2U);
         EXPECT_EQ(e[0], (std::pair<std::string, std::vector<float>>{"attach_trans", {1, 2, 3}}));
         EXPECT_EQ(e[1], (std::pair<std::string, std::vector<float>>{"attach_rot_y", {90}}));
         EXPECT_EQ(v.mass, 6.0F);
       }},
      {"blocks replace and append", "/v/a.bus",
       "[rail_brake]\nservice 1\n[rail_brake]\nemergency 2\n[suspension]\n[suspension]\ntype air\n",
       [](const Vehicle& v) {
         // A second [rail_brake] replaces the whole first one, so its service value is gone
         // instead of being merged. Suspensions are appended, and an empty block counts as one.
         ASSERT_TRUE(v.rail_brake);
         EXPECT_FALSE(v.rail_brake->service);
         EXPECT_EQ(v.rail_brake->emergency, 2.0F);
         ASSERT_EQ(v.suspensions.size(), 2U);
         EXPECT_EQ(v.suspensions[1].kind, SuspensionKind::Air);
       }},
      {"[trolley_pole] handled, [Trolley_Pole] unknown", "/v/a.bus",
       "[trolley_pole]\nside left\n[Trolley_Pole]\nside left\n",
       [](const Vehicle& v) {
         // The keyword must match in case. Otherwise the block adds no pole and is reported as
         // unknown.
         ASSERT_EQ(v.trolley.poles.size(), 1U);
         EXPECT_EQ(v.trolley.poles[0].side, -1);
         ASSERT_EQ(v.unknown_blocks.size(), 1U);
         EXPECT_EQ(v.unknown_blocks[0].first, "Trolley_Pole");
       }},
      {"description up to [end]", "/v/a.bus", "[description]\nfirst line\n second\n[end]\n[mass]\n8\n",
       [](const Vehicle& v) {
         // Line breaks inside the text and leading blanks are kept; the break before [end] is not.
         EXPECT_EQ(v.description, "first line\n second");
         EXPECT_EQ(v.mass, 8.0F);
       }},
      {"texts", "/v/a.bus",
       "[friendlyname]\nMaker  \nCity 12\nBlue\n[friendlyname_inv]\na\n[control_cable_front]\n1\n2\n3\n4\n5\n"
       "[kmcounter_init]\n120000\n0,5\n[set_camera_std]\n-4\n",
       [](const Vehicle& v) {
         EXPECT_TRUE(v.has_friendly_name);
         EXPECT_EQ(v.manufacturer, "Maker");
         EXPECT_EQ(v.type_name, "City 12");
         EXPECT_EQ(v.default_paint, "Blue");
         // The keyword line after a short block is read as a value.
         EXPECT_EQ(v.friendly_name_inv, (std::vector<std::string>{"a", "[control_cable_front]", "1"}));
         // Its keyword line went into the block before, so no cable is read.
         EXPECT_TRUE(v.control_cables_front.empty());
         EXPECT_EQ(v.km_counter_init, (std::pair<std::int32_t, float>{120000, 0.5F}));
         // A negative index is raised to 0.
         EXPECT_EQ(v.standard_camera, 0U);
       }},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(parsed(c.text, c.file));
  }
}

TEST(VehicleReader, RailBlocksReachTheirReaders) {
  // Each block has to stop at the next keyword for the one behind it to be found, so a reader that
  // took a line too many would show up in a later field.
  const Vehicle v = parsed(
      "[rail_power]\n  Third Rail \n[rail_traction]\npoint 36 200\npoint 0 300\n[rail_coupler]\ntype screw\n"
      "[contact_shoe]\n1\n2\n3\n4\n5\n6\n[boogies]\n2\n[rail_class]\nmetro\n");
  EXPECT_EQ(v.rail_power, PowerKind::ThirdRail);
  ASSERT_TRUE(v.rail_traction);
  EXPECT_EQ(v.rail_traction->points.size(), 2U);
  ASSERT_TRUE(v.rail_coupler);
  EXPECT_EQ(v.rail_coupler->kind, CouplerKind::Screw);
  EXPECT_EQ(v.contact_shoes.size(), 1U);
  EXPECT_EQ(v.boogies, 2.0F);
  EXPECT_EQ(v.rail_class, "metro");
}

TEST(VehicleReader, LoadNamesTheFileItCannotRead) {
  ruvo_testing::TempDir dir;
  const auto missing = Vehicle::load(dir / "none.bus");
  ASSERT_FALSE(missing);
  // rfind with position 0 tests only the start of the message, which has to be the path followed
  // by a colon. The rest depends on the system.
  EXPECT_EQ(ruvo_cfg::err(missing.error()).rfind((dir / "none.bus").string() + ": ", 0), 0U);

  // The script is written with a backslash, padding and other case than on disk. The path checked
  // below has the spelling of the real folder and file.
  ruvo_testing::write_file(dir / "Bus" / "a.bus", "[friendlyname]\nM\nT\nP\n[vehicle_script]\n  Script\\main.osc \n");
  ruvo_testing::write_file(dir / "Bus" / "script" / "MAIN.osc", "");
  const auto bus = Vehicle::load(dir / "Bus" / "a.bus");
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus->path, dir / "Bus" / "a.bus");
  ASSERT_EQ(bus->vehicle_scripts.size(), 1U);
  EXPECT_EQ(bus->vehicle_scripts[0], dir / "Bus" / "script" / "MAIN.osc");
}

// Broken files of the kinds below are read in time proportional to their size
// (CTest's limit stands for the clock).
TEST(VehicleReader, BrokenFilesReadInLinearTime) {
  // Every block ends at the very next line. Searching on to the end of the file for each would
  // take time growing with the square of the count.
  std::string axles;
  for (int i = 0; i < 1'000'000; ++i) axles += "[newachse]\n";
  EXPECT_EQ(parsed(axles).axles.size(), 1'000'000U);

  // The count is 2 to the power of 62, far too many to reserve memory for, so the lines left must
  // limit it. The blank lines give no entries, which leaves "[mass]" and "3" as the two expected.
  std::string lists = "[varnamelist]\n4611686018427387904\n";
  for (int i = 0; i < 200'000; ++i) lists += "\n";
  lists += "[mass]\n3\n";
  const Vehicle big_count = parsed(lists);
  // The count took every line left, the keyword line too.
  EXPECT_EQ(big_count.scripts.varnamelist.size(), 2U);
  EXPECT_EQ(big_count.mass, 1.0F);

  // No enabling marker ever follows, so everything after the first line is disabled. A search for
  // the end at each marker would be quadratic.
  std::string disabled;
  for (int i = 0; i < 200'000; ++i) disabled += "-<DISABLED>-\n[mass]\n2\n";
  EXPECT_EQ(parsed(disabled).mass, 1.0F);

  // Without [end] the description runs to the end of the file, keyword lines included, which is
  // why the mass stays 1.
  std::string description = "[description]\n";
  for (int i = 0; i < 200'000; ++i) description += "[mass]\n2\n";
  const Vehicle no_end = parsed(description);
  EXPECT_EQ(no_end.mass, 1.0F);
  // The expected length is the whole text less the keyword line and the last line break.
  EXPECT_EQ(no_end.description.size(), description.size() - std::string("[description]\n").size() - 1);
}
