// The push environment sent with every registration of the platform "apns".
#pragma once

#include <QString>

namespace varnel::app::platform {

// The push platform name the push adapter registers device tokens under.
inline constexpr char kPushPlatform[] = "apns";

// Builds carry no signing profile that could name a development environment on Linux, so every
// token belongs to "production".
inline QString pushEnvironment() {
  return QStringLiteral("production");
}

}  // namespace varnel::app::platform
