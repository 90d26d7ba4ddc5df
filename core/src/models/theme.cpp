// Readers of the theme records.
#include "models/theme.h"

namespace varnel::models {

using namespace json;

template <class V>
bool read_into(const V& value, ThemePalette& out, std::string& fault) {
  using R = ThemePalette;
  // The hyphen in "primary-dark" cannot stand in a C++ name, hence the underscore in the member.
  // The last argument accepts the underscore spelling as a key too.
  static constexpr auto kFields = std::tuple{
      field<TextOpt>("primary", &R::primary),
      field<TextOpt>("primary-dark", &R::primary_dark, "primary_dark"),
      field<TextOpt>("accent", &R::accent),
  };
  return read_record(value, out, fault, "ThemePalette", kFields);
}

template <class V>
bool read_into(const V& value, ThemeColors& out, std::string& fault) {
  using R = ThemeColors;
  // The two palettes are separate optional records, so a theme may bring one without the other.
  static constexpr auto kFields = std::tuple{
      field<RecordOpt<ThemePalette>>("light", &R::light),
      field<RecordOpt<ThemePalette>>("dark", &R::dark),
  };
  return read_record(value, out, fault, "ThemeColors", kFields);
}

template <class V>
bool read_into(const V& value, ThemeBrand& out, std::string& fault) {
  using R = ThemeBrand;
  static constexpr auto kFields = std::tuple{
      field<TextOpt>("name", &R::name),
      field<TextOpt>("subtitle", &R::subtitle),
  };
  return read_record(value, out, fault, "ThemeBrand", kFields);
}

template <class V>
bool read_into(const V& value, ThemeConfig& out, std::string& fault) {
  using R = ThemeConfig;
  // No field is required, so callers have to check each level before using it: first brand, then
  // brand->name. theme_mode is read as plain text and is not matched against a list of modes here.
  static constexpr auto kFields = std::tuple{
      field<TextOpt>("theme_name", &R::theme_name),
      field<TextOpt>("theme_mode", &R::theme_mode),
      field<RecordOpt<ThemeBrand>>("brand", &R::brand),
      field<RecordOpt<ThemeColors>>("colors", &R::colors),
  };
  return read_record(value, out, fault, "ThemeConfig", kFields);
}

// Nested records need their line as well as ThemeConfig, since the theme header only declares the
// reader templates and their bodies are here.
VARNEL_JSON_READERS(ThemePalette)
VARNEL_JSON_READERS(ThemeColors)
VARNEL_JSON_READERS(ThemeBrand)
VARNEL_JSON_READERS(ThemeConfig)

}  // namespace varnel::models
