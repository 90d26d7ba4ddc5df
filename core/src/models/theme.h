// The server's visual theme: ThemeConfig with its brand and light and dark palettes.
#pragma once

#include <optional>
#include <string>

#include "json/read.h"

namespace varnel::models {

struct ThemePalette {
  std::optional<std::string> primary;
  std::optional<std::string> primary_dark;  // key "primary-dark", also "primary_dark"
  std::optional<std::string> accent;

  bool operator==(const ThemePalette&) const = default;
};

struct ThemeColors {
  std::optional<ThemePalette> light;
  std::optional<ThemePalette> dark;

  bool operator==(const ThemeColors&) const = default;
};

struct ThemeBrand {
  std::optional<std::string> name;
  std::optional<std::string> subtitle;

  bool operator==(const ThemeBrand&) const = default;
};

// Reply of theme. Colour texts are kept exactly as the server wrote them.
struct ThemeConfig {
  std::optional<std::string> theme_name;
  std::optional<std::string> theme_mode;
  std::optional<ThemeBrand> brand;
  std::optional<ThemeColors> colors;

  bool operator==(const ThemeConfig&) const = default;
};

template <class V>
bool read_into(const V& value, ThemePalette& out, std::string& fault);
template <class V>
bool read_into(const V& value, ThemeColors& out, std::string& fault);
template <class V>
bool read_into(const V& value, ThemeBrand& out, std::string& fault);
template <class V>
bool read_into(const V& value, ThemeConfig& out, std::string& fault);

}  // namespace varnel::models
