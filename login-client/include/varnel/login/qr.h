// QR code module matrices at error-correction level M.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel::login::qr {

struct QrMatrix {
  std::uint32_t size = 0;  // modules per side, 21 to 177
  std::vector<bool> dark;  // size * size entries, row by row from the top; no quiet zone
};

// The symbol for the text, or none when it does not fit into version 40.
std::optional<QrMatrix> qr_matrix(std::string_view text);

}  // namespace varnel::login::qr
