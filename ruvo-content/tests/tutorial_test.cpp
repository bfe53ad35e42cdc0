/*
 * Checks that decode_html_entities replaces the entities it knows and leaves everything else
 * exactly as written, even in very long text.
 */
#include "ruvo_content/tutorial.hpp"

#include <gtest/gtest.h>

using ruvo_content::tutorial::decode_html_entities;

TEST(TutorialEntities, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Names are matched with their case, and code points that are surrogates or above 10FFFF stay as
  // text. The zero-width space, U+200B or 8203, disappears. Decoded text is not decoded again:
  // "&amp;lt;" becomes "&lt;" and stops there.
  const Case cases[] = {
      {"Gr&uuml;&szlig;e", "Grüße"},
      {"&lt;b&gt;", "<b>"},
      {"&#65;&#x41;&#X41;&#+65;", "AAAA"},
      {"a&#x200B;b", "ab"},
      {"a&#8203;b", "ab"},
      {"&ndash;&mdash;&minus;|&nbsp;", "---| "},
      {"&Auml;&Ouml;&Uuml;&auml;&ouml;&bull;&deg;&quot;&apos;&#39;&amp;lt;", "ÄÖÜäö•°\"''&lt;"},
      {"&#x1F68C; &#128652;", "\U0001F68C \U0001F68C"},
      {"&hellip;", "&hellip;"},
      {"&AMP;", "&AMP;"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#xZZ;", "&#xZZ;"},
      {"&#x;&#;&#+;&#-5;&#4294967296;&;", "&#x;&#;&#+;&#-5;&#4294967296;&;"},
      {"Fish & Chips", "Fish & Chips"},
      {"&12345678901;", "&12345678901;"},
      // The semicolon 13 bytes away: the ampersand stays and the scan goes on after it.
      {"&123456789012;&lt;", "&123456789012;<"},
      {"&&lt;;", "&&lt;;"},  // the name runs to the first semicolon: "&lt", unknown
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_html_entities(c.in), c.out) << c.in;
}

TEST(TutorialEntities, ManyAmpersandsStayLinear) {
  // About four million ampersands and no semicolon. Looking for one up to the end of the text from
  // each ampersand would take trillions of steps, so the search has to stop after a few bytes.
  const std::string text(1U << 22, '&');
  EXPECT_EQ(decode_html_entities(text), text);
}
