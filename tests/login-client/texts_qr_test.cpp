/*
 * Checks the login text tables and the QR encoder, which share no state here. A language tag is
 * resolved to a table, compared by address and wording; a text is turned into a square module
 * matrix, compared with the sizes and fixed patterns of the QR layout.
 */
#include <gtest/gtest.h>

#include <string>

#include "varnel/login/qr.h"
#include "varnel/login/texts.h"

namespace {

namespace texte = varnel::login::texte;
namespace qr = varnel::login::qr;

TEST(LoginTexts, LanguageChoice) {
  const auto& german = texte::texts("de");
  const auto& english = texte::texts("en");
  const auto& polish = texte::texts("pl");
  const auto& turkish = texte::texts("tr");
  EXPECT_EQ(german.title, "Auf dem Handy bestätigen");
  EXPECT_EQ(english.title, "Confirm on your phone");
  EXPECT_EQ(polish.title, "Potwierdź na telefonie");
  EXPECT_EQ(turkish.title, "Telefonunda onayla");

  // Surrounding white space, letter case and a region after - or _ don't matter; what remains must
  // be exactly a known two-letter code. So DE_ch gives German, while deu, d and -de fall back to
  // English.
  const struct {
    const char* language;
    const texte::LoginTexts* table;
  } cases[] = {
      {"PL", &polish},      {"tr_TR", &turkish}, {" de-DE ", &german}, {"de-AT", &german},
      {"DE_ch", &german},   {"\tde\n", &german}, {"fr", &english},     {"deu", &english},
      {"german", &english}, {"", &english},      {"-de", &english},    {"d", &english},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Compares addresses, so a call must return the very table object seen above, not an equal
    // copy.
    EXPECT_EQ(&texte::texts(c.language), c.table);
  }
}

TEST(LoginTexts, GermanTableHoldsTheExactCharacters) {
  const auto& german = texte::texts("de");
  EXPECT_EQ(german.waiting, "Warte auf dein Handy \u2026");
  EXPECT_EQ(german.code_hint,
            "Aus deiner Authenticator-App \u2014 oder einer deiner Sicherungscodes.");
  EXPECT_EQ(german.number_hint, "Öffne VARNEL Verify auf deinem Handy und wähle diese Zahl:");
  EXPECT_EQ(german.code_required, "Zwei-Faktor-Code erforderlich.");
  EXPECT_EQ(german.throttled, "Zu viele Versuche. Bitte warte einige Minuten.");
  // No field is left empty in any table.
  for (const char* language : {"de", "en", "pl", "tr"}) {
    const auto& t = texte::texts(language);
    for (const auto field :
         {t.title,     t.number_hint, t.waiting,        t.approved,         t.other_ways,
          t.qr_hint,   t.renew,       t.use_code,       t.use_phone,        t.code_field,
          t.code_hint, t.cancel,      t.code_required,  t.code_invalid,     t.setup_incomplete,
          t.denied,    t.expired,     t.setup_required, t.totp_not_allowed, t.throttled}) {
      EXPECT_FALSE(field.empty()) << language;
    }
  }
}

// A side has 17 + 4 * version modules: 21 for version 1, 25 for version 2, 177 for version 40.
// Longer text gives no matrix.
TEST(QrMatrix, SizesAndLimits) {
  const struct {
    std::string text;
    std::optional<std::uint32_t> size;
  } cases[] = {
      {"", 21},
      {"HELLO", 21},
      // Level M, version 1 holds 14 bytes; 15 needs version 2 (a raised level would not fit).
      {std::string(14, 'x'), 21},
      {std::string(15, 'x'), 25},
      {std::string(2331, 'x'), 177},  // the byte capacity of version 40 at level M
      {std::string(2332, 'x'), std::nullopt},
      {std::string(5000, 'x'), std::nullopt},
      {std::string("a\0b", 3), 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    const auto matrix = qr::qr_matrix(c.text);
    ASSERT_EQ(matrix.has_value(), c.size.has_value());
    if (!matrix) continue;
    EXPECT_EQ(matrix->size, *c.size);
    // One entry for each module and no quiet zone: side 21 means 441 entries.
    EXPECT_EQ(matrix->dark.size(), static_cast<std::size_t>(matrix->size) * matrix->size);
  }
}

TEST(QrMatrix, RowsRunFromTheTopLeftWithTheFinderPatterns) {
  const auto matrix = qr::qr_matrix("otpauth://approve");
  ASSERT_TRUE(matrix);
  const auto n = matrix->size;
  // Row by row: with n = 25, module (8, 17) is entry 17 * 25 + 8 = 433. The corner checks below
  // are symmetric about the diagonal, so only the dark-module check can notice swapped axes.
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return bool(matrix->dark[y * n + x]); };
  // Finder corners are dark; the separator next to them is light; the bottom-right corner has
  // no finder pattern, so its separator position differs.
  for (const auto& [x, y] : {std::pair{0u, 0u}, {n - 1, 0u}, {0u, n - 1}}) {
    EXPECT_TRUE(at(x, y));
  }
  // A finder is seven modules wide, so its separator is column 7 on the left and n - 8 on the
  // right.
  EXPECT_FALSE(at(7, 0));
  EXPECT_FALSE(at(n - 8, 0));
  EXPECT_FALSE(at(0, n - 8));
  // The dark module beside the bottom-left finder sits at column 8, row size - 8.
  EXPECT_TRUE(at(8, n - 8));
}

}  // namespace
