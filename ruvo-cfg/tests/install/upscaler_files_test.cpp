/*
 * Checks that free-form settings for upscaling and frame generation are reduced to a fixed set of
 * words, with a fallback for anything unknown, and that this platform offers no choices.
 */
#include <gtest/gtest.h>

#include <string>

#include "ruvo_cfg/upscaler_files.hpp"
#include "ruvo_testing/fixtures.hpp"

using namespace ruvo_cfg::upscaler_files;

TEST(UpscalerFiles, WordsAreTrimmedLowerCasedOrFallBack) {
  struct Case {
    std::string text, word;
  };
  // Trimming works at the ends only: a blank or hyphen inside the word is not turned into an
  // underscore.
  const Case quality[] = {
      {" balanced\t", "balanced"}, {"BALANCED", "balanced"},  {"Native", "native"},
      {"ultra_performance", "ultra_performance"},             {"ultra performance", "quality"},
      {"ultra-performance", "quality"},                       {"", "quality"},
  };
  for (const Case& c : quality) EXPECT_EQ(quality_word(c.text), c.word) << c.text;
  // Plain "DLSS" means the 2x mode; 3x and 4x pass, while 1x and 5x are off.
  const Case frames[] = {
      {"DLSS", "dlss2x"}, {"dlss3x", "dlss3x"}, {" dlss4x ", "dlss4x"}, {"dlss5x", "off"}, {"dlss1x", "off"},
      {"fsr", "off"},     {"FSR3", "fsr3"},     {"xess", "xess"},       {"MetalFX", "metalfx"}, {"", "off"},
  };
  for (const Case& c : frames) EXPECT_EQ(frame_generation_word(c.text), c.word) << c.text;
}

TEST(UpscalerFiles, NothingIsOfferedOnThisPlatform) {
  ruvo_testing::TempDir engine;
  // Library files are present, so the empty answer does not come from an empty folder.
  ruvo_testing::write_file(engine / "nvngx_dlss.dll", "MZ");
  ruvo_testing::write_file(engine / "libxess.so", "\x7f" "ELF");
  EXPECT_TRUE(available(engine.path()).empty());
  EXPECT_TRUE(frame_generation_choices().empty());
}
