/*
 * Keeps one constant table of sign-in texts per language and picks one by language tag. The lookup
 * trims the tag, lower-cases a copy and compares it with three language codes; whatever matches
 * none of them gets English. Callers receive a reference to a table that lives as long as the
 * program and is never changed, so nothing needs copying or locking.
 */
#include "varnel/login/texts.h"

#include <string>

namespace varnel::login::texte {
namespace {

// Entries are matched to the LoginTexts members by position alone. All members have the same type,
// so two swapped lines still compile and show the wrong text. A lost comma joins two neighbouring
// literals into one entry, moves the later ones up and leaves `throttled` empty, also without a
// compile error.
constexpr LoginTexts kGerman{
    "Auf dem Handy bestätigen",
    "Öffne VARNEL Verify auf deinem Handy und wähle diese Zahl:",
    "Warte auf dein Handy …",
    "Bestätigt. Du wirst angemeldet …",
    "Stattdessen scannen oder eintippen",
    "Scanne den Code mit VARNEL Verify oder tippe diesen Code in die App:",
    "Neue Anfrage senden",
    "Stattdessen einen Code verwenden",
    "Stattdessen am Handy bestätigen",
    "Code",
    "Aus deiner Authenticator-App — oder einer deiner Sicherungscodes.",
    "Abbrechen",
    "Zwei-Faktor-Code erforderlich.",
    "Der Code stimmt nicht.",
    "Die Zwei-Faktor-Anmeldung dieses Kontos ist unvollständig eingerichtet. Bitte im Browser in "
    "der Verwaltung neu einrichten.",
    "Die Anmeldung wurde am Handy abgelehnt. Bitte melde dich erneut an.",
    "Die Anfrage ist abgelaufen. Sende eine neue.",
    "Für dein Konto ist die Anmeldung per Handy vorgeschrieben. Richte zuerst im Browser in der "
    "Verwaltung ein Handy mit der App VARNEL Verify ein.",
    "Der Code aus der Authenticator-App ist für dein Konto abgeschaltet. Bestätige am Handy oder "
    "gib einen Sicherungscode ein.",
    "Zu viele Versuche. Bitte warte einige Minuten.",
};

// Also the fallback table, used for an empty tag and for languages without a table of their own.
constexpr LoginTexts kEnglish{
    "Confirm on your phone",
    "Open VARNEL Verify on your phone and choose this number:",
    "Waiting for your phone …",
    "Confirmed. Signing you in …",
    "Scan or type instead",
    "Scan the code with VARNEL Verify or type this code into the app:",
    "Send a new request",
    "Use a code instead",
    "Confirm on your phone instead",
    "Code",
    "From your authenticator app — or one of your backup codes.",
    "Cancel",
    "Two-factor code required.",
    "The code is not correct.",
    "Two-factor sign-in of this account is not fully set up. Please set it up again in the "
    "administration in your browser.",
    "The sign-in was denied on the phone. Please sign in again.",
    "The request has expired. Send a new one.",
    "Your account must sign in with a phone. First set up a phone with the app VARNEL Verify in "
    "the administration in your browser.",
    "The authenticator code is switched off for your account. Confirm on your phone or enter a "
    "backup code.",
    "Too many attempts. Please wait a few minutes.",
};

// Long texts are split into adjacent literals that the language joins without a separator, so the
// first part must end with the space: "ponownie " and "w przeglądarce".
constexpr LoginTexts kPolish{
    "Potwierdź na telefonie",
    "Otwórz VARNEL Verify na telefonie i wybierz tę liczbę:",
    "Czekam na twój telefon …",
    "Potwierdzono. Trwa logowanie …",
    "Zamiast tego zeskanuj lub wpisz",
    "Zeskanuj kod w VARNEL Verify lub wpisz ten kod w aplikacji:",
    "Wyślij nowe żądanie",
    "Zamiast tego użyj kodu",
    "Zamiast tego potwierdź na telefonie",
    "Kod",
    "Z aplikacji uwierzytelniającej — lub jeden z twoich kodów zapasowych.",
    "Anuluj",
    "Wymagany kod logowania dwuskładnikowego.",
    "Kod jest nieprawidłowy.",
    "Logowanie dwuskładnikowe tego konta nie jest w pełni skonfigurowane. Skonfiguruj je ponownie "
    "w przeglądarce, w panelu administracyjnym.",
    "Logowanie zostało odrzucone na telefonie. Zaloguj się ponownie.",
    "Żądanie wygasło. Wyślij nowe.",
    "Dla twojego konta wymagane jest logowanie przez telefon. Najpierw skonfiguruj w przeglądarce, "
    "w panelu administracyjnym, telefon z aplikacją VARNEL Verify.",
    "Kod z aplikacji uwierzytelniającej jest dla twojego konta wyłączony. Potwierdź na telefonie "
    "lub wpisz kod zapasowy.",
    "Zbyt wiele prób. Odczekaj kilka minut.",
};

// `setup_incomplete` fits into one literal here but takes two in the other tables, so compare
// tables entry by entry, not row by row.
constexpr LoginTexts kTurkish{
    "Telefonunda onayla",
    "Telefonunda VARNEL Verify'ı aç ve bu sayıyı seç:",
    "Telefonun bekleniyor …",
    "Onaylandı. Giriş yapılıyor …",
    "Bunun yerine tara veya yaz",
    "Kodu VARNEL Verify ile tara veya bu kodu uygulamaya yaz:",
    "Yeni istek gönder",
    "Bunun yerine kod kullan",
    "Bunun yerine telefonunda onayla",
    "Kod",
    "Kimlik doğrulama uygulamandan — veya yedek kodlarından biri.",
    "İptal",
    "İki adımlı doğrulama kodu gerekli.",
    "Kod yanlış.",
    "Bu hesabın iki adımlı girişi eksik kurulmuş. Lütfen tarayıcıda yönetim panelinde yeniden kur.",
    "Giriş telefonunda reddedildi. Lütfen yeniden giriş yap.",
    "İsteğin süresi doldu. Yeni bir istek gönder.",
    "Hesabın için telefonla giriş zorunlu. Önce tarayıcıda yönetim panelinde VARNEL Verify "
    "uygulamalı bir telefon kur.",
    "Kimlik doğrulama uygulamasının kodu hesabın için kapatıldı. Telefonunda onayla veya bir yedek "
    "kod gir.",
    "Çok fazla deneme. Lütfen birkaç dakika bekle.",
};

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
// Non-ASCII blanks such as a no-break space are not trimmed.
bool is_space(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The tag equals the code or begins with it followed by "-" or "_".
bool names_language(std::string_view tag, std::string_view code) {
  // Once the prefix matches, the tag is at least as long as the code, so the index below is
  // reached only when another character follows. "de-at" passes, while "den" fails on its "n".
  if (!tag.starts_with(code)) return false;
  return tag.size() == code.size() || tag[code.size()] == '-' || tag[code.size()] == '_';
}

}  // namespace

const LoginTexts& texts(std::string_view language) {
  while (!language.empty() && is_space(language.front())) language.remove_prefix(1);
  while (!language.empty() && is_space(language.back())) language.remove_suffix(1);
  // The view cannot be written through, so lower-casing works on a copy. Only A to Z change,
  // whatever the locale: " DE_at " is trimmed to "DE_at", becomes "de_at" and selects German.
  std::string tag(language);
  for (char& c : tag) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // No tag can match two of these codes, so the order of the tests does not matter.
  if (names_language(tag, "de")) return kGerman;
  if (names_language(tag, "pl")) return kPolish;
  if (names_language(tag, "tr")) return kTurkish;
  return kEnglish;
}

}  // namespace varnel::login::texte
