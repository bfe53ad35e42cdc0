/*
 * Checks how interface texts are read from a reference and one catalog per language, how a table
 * is chosen by settings.cfg, and how holes in a template are filled. The fixture installs a small
 * text source after the core's state is reset, and language() rewrites the settings file between
 * lookups, which tr must notice without a restart.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/core_home.hpp"
#include "ruvo_launcher_lib/base/i18n.hpp"
#include "ruvo_launcher_lib/settings/settings_file.hpp"
#include "ruvo_launcher_lib/settings/settings_store.hpp"

using namespace ruvo_launcher_lib;
using ruvo_testing::write_file;

namespace {

// A tiny reference and a German test catalog.
TextSource test_texts() {
  TextSource s;
  s.reference = R"t(# reference
_version: 2
"ready":
  en: "ready"
  de: "fertig (Referenz)"
"Driver camera {n} of {count}":
  en: "Driver camera {n} of {count}"
"Loaded {count} buses from {map}.":
  en: "Loaded {count} buses from {map}."
"the host sent you away: {reason}":
  en: "the host sent you away: {reason}"
stray line
  de: "belongs to no key"
)t";
  s.catalogs = {
      {"de", R"t(# German
"ready": "bereit"
"Driver camera {n} of {count}": "Fahrerkamera {n} von {count}"
"Loaded {count} buses from {map}.": "{count} Busse aus {map} geladen."
"the host sent you away: {reason}": "der Host hat dich weggeschickt: {reason}"
"full": "voll"
"commented": "kommentiert" # no closed quoted text after the colon
"quote \"inside\"": "Zitat \"drin\""
)t"},
      {"fr", R"("ready": "prêt")"},
  };
  return s;
}

}  // namespace

class InterfaceTexts : public CoreHome {
 protected:
  void SetUp() override {
    CoreHome::SetUp();
    set_text_source_for_tests(test_texts());
  }

  // settings.cfg with this language and an explicit modification time.
  void language(const std::string& code, int minute) {
    write_file(settings_path(), settings_to_text(nlohmann::json{{"language", code}}, std::nullopt));
    // Each call passes a later minute, so two quick rewrites differ in modification time even when
    // the files are equally long, as with DEU and FRA.
    fs::last_write_time(settings_path(), fs::file_time_type::clock::now() + std::chrono::minutes(minute));
  }
};

TEST_F(InterfaceTexts, UnquoteEscapes) {
  struct Case {
    std::string_view in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {R"( "plain" )", "plain"},
      {R"("")", ""},
      {R"("no end)", std::nullopt},
      {R"(no start")", std::nullopt},
      {R"(")", std::nullopt},
      {R"("a\"b\\c\/d\ne\tf")", "a\"b\\c/d\ne\tf"},
      {R"("caf\u00e9")", "caf\xC3\xA9"},
      {R"("\u+00e9!")", "\x0E"
                          "9!"},  // the plus sign is one of the four
      {R"("x\uzzzzy")", "xy"},
      {R"("x\u00")", std::string("x\0", 2)},
      {R"("\ud800")", ""},
      {R"("keep \r")", "keep \\r"},
      {R"("last\")", "last\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(unquote(c.in), c.out) << c.in;
}

TEST_F(InterfaceTexts, TablesMergeReferenceAndCatalog) {
  const LanguageTable de = language_table("de");
  EXPECT_EQ(de.at("ready"), "bereit") << "the catalog wins over the reference";
  EXPECT_EQ(de.at("full"), "voll");
  EXPECT_EQ(de.at("quote \"inside\""), "Zitat \"drin\"");
  EXPECT_FALSE(de.contains("commented"));
  // The catalog has seven entries, less "commented". The one German text the reference can add,
  // "ready", is already among the six.
  EXPECT_EQ(de.size(), 6u) << "the value line after a stray line belongs to no key";

  // Reading the reference alone brings out the German text that the catalog hides in
  // language_table.
  const LanguageTable reference_only = table(test_texts().reference, "de");
  EXPECT_EQ(reference_only.at("ready"), "fertig (Referenz)");
  EXPECT_EQ(language_table("en").at("ready"), "ready");
  EXPECT_TRUE(language_table("xx").empty());
}

TEST_F(InterfaceTexts, FollowsTheSettingsLanguage) {
  EXPECT_EQ(tr("ready"), "ready") << "no settings file: English";
  // settings.cfg holds three-letter codes, while the catalogs are keyed by two letters, so DEU has
  // to lead to "de".
  language("DEU", 1);
  EXPECT_EQ(tr("ready"), "bereit");
  language("FRA", 2);
  EXPECT_EQ(tr("ready"), "prêt");
  language("ENG", 3);
  EXPECT_EQ(tr("ready"), "ready");
  language("Klingon", 4);
  EXPECT_EQ(tr("ready"), "ready") << "an unknown language falls back to English";
}

TEST_F(InterfaceTexts, FinishedSentencesAreTranslatedWhole) {
  language("DEU", 1);
  EXPECT_EQ(trf("Driver camera {n} of {count}", {{"n", 2}, {"count", 4}}), "Fahrerkamera 2 von 4");
  // Built in English first, then translated: the template is recognised.
  EXPECT_EQ(tr("Loaded 12 buses from Haselmark."), "12 Busse aus Haselmark geladen.");
  // The template ends in a full stop, so the exclamation mark matches nothing and the text comes
  // back as it was.
  EXPECT_EQ(tr("Loaded 12 buses from Haselmark!"), "Loaded 12 buses from Haselmark!");
  EXPECT_EQ(tr("not in any table"), "not in any table");
  // tr_said also looks up what fills the hole: "full" becomes "voll", but "too slow" has no entry
  // and stays English.
  EXPECT_EQ(tr_said("the host sent you away: full"), "der Host hat dich weggeschickt: voll");
  EXPECT_EQ(tr_said("the host sent you away: too slow"), "der Host hat dich weggeschickt: too slow");
  EXPECT_EQ(tr_said("ready"), "bereit");
}

TEST_F(InterfaceTexts, FillReplacesNamedHolesOneAfterTheOther) {
  EXPECT_EQ(fill("Driver camera {n} of {count}", {{"n", 2}, {"count", 4}}), "Driver camera 2 of 4");
  EXPECT_EQ(fill("Driver camera {n} of {count}", {{"n", 2}}), "Driver camera 2 of {count}");
  // The value put in for {a} is itself searched for later names, so {a} becomes {b} and then x.
  EXPECT_EQ(fill("{a} and {a}", {{"a", "{b}"}, {"b", "x"}}), "x and x");
  EXPECT_EQ(fill("{a}", {}), "{a}");
}
