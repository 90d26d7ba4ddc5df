// A stand-in for a view another area has not filled in yet: its name in secondary text.
#pragma once

#include <QLabel>

namespace varnel::app::views {

// An empty name gives an empty widget that takes no room. Main thread.
class PlaceholderView final : public QLabel {
  Q_OBJECT

 public:
  explicit PlaceholderView(const QString& name, QWidget* parent = nullptr);
};

}  // namespace varnel::app::views
