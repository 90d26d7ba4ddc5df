/*
 * Pins down how an arbitrary attachment name becomes one that can be used as a single file name. A
 * parameterised table covers the replacement of characters and names, one case per test; the
 * separate length tests cover the 200-byte limit and how it treats extensions and multi-byte
 * characters.
 */
#include "cache/safe_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using varnel::cache::safe_file_name;

struct NameCase {
  std::string input;
  std::string expected;
};

class SafeFileName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeFileName, Cleans) {
  EXPECT_EQ(safe_file_name(GetParam().input), GetParam().expected);
}

// Only the part after the last slash or backslash counts, and "Anhang" steps in when nothing
// usable is left. Punctuation such as ":" turns into "_", whereas control and invisible characters
// vanish. Reserved device names get a leading "_" even with an extension or a space before it;
// COM10 and console merely begin like one and stay.
INSTANTIATE_TEST_SUITE_P(
    Table, SafeFileName,
    testing::Values(NameCase{"../../x/report.pdf", "report.pdf"}, NameCase{"a\\b\\c.txt", "c.txt"},
                    NameCase{"..", "Anhang"}, NameCase{"", "Anhang"}, NameCase{"...", "Anhang"},
                    NameCase{"dir/", "Anhang"}, NameCase{"a:b?.pdf", "a_b_.pdf"},
                    NameCase{"x\"*<>|.txt", "x_____.txt"}, NameCase{" . hidden ", "hidden"},
                    NameCase{"con.txt", "_con.txt"}, NameCase{"Com1", "_Com1"},
                    NameCase{"lpt9 .log", "_lpt9 .log"}, NameCase{"COM10.txt", "COM10.txt"},
                    NameCase{"console.txt", "console.txt"},
                    NameCase{"in\u200Bvoice.pdf", "invoice.pdf"},
                    NameCase{"tab\there\x7f.txt", "tabhere.txt"},
                    NameCase{"\u202Egnp.exe", "gnp.exe"},
                    NameCase{"\u00A0Bericht\u3000", "Bericht"},
                    NameCase{"Ärger über Öl.pdf", "Ärger über Öl.pdf"},
                    NameCase{"bad\xff.txt", "bad\uFFFD.txt"}));

// The 300 bytes shrink to 200: four for ".pdf" and 196 for the stem.
TEST(SafeFileNameLength, KeepsShortExtensionWhenShortening) {
  const std::string name = std::string(296, 'a') + ".pdf";
  EXPECT_EQ(safe_file_name(name), std::string(196, 'a') + ".pdf");
}

// At 17 bytes with its dot, this extension is too long to keep, so the plain cut at 200 bytes
// drops it.
TEST(SafeFileNameLength, DropsLongExtension) {
  const std::string name = std::string(200, 'a') + "." + std::string(16, 'x');
  EXPECT_EQ(safe_file_name(name), std::string(200, 'a'));
}

TEST(SafeFileNameLength, ExactlyTwoHundredBytesStays) {
  const std::string name = std::string(196, 'b') + ".pdf";
  EXPECT_EQ(safe_file_name(name), name);
}

TEST(SafeFileNameLength, NeverSplitsACharacterAndTrimsTheHead) {
  // "ä" is two bytes: 150 of them are 300 bytes; the head must end on a whole character.
  std::string name;
  for (int i = 0; i < 150; ++i) name += "ä";
  const std::string cut = safe_file_name(name + ".txt");
  // The extension takes 4 of the 200 bytes, and the remaining 196 hold exactly 98 two-byte
  // characters.
  EXPECT_EQ(cut.size(), 196u + 4u);
  EXPECT_TRUE(cut.ends_with("ä.txt"));

  // The first 196 bytes are the 195 letters and one space. That space is trimmed after the cut, so
  // the result is 199 bytes long and not 200.
  const std::string dotted = std::string(195, 'c') + " . " + std::string(100, 'd') + ".txt";
  EXPECT_EQ(safe_file_name(dotted), std::string(195, 'c') + ".txt");
}

}  // namespace
