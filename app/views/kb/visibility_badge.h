// The article's visibility as a small capsule in the window tint.
#pragma once

#include <QString>
#include <QWidget>

namespace varnel::app::views {

// "public" → "Öffentlich", "internal" → "Intern", "agent_only" → "Nur Agenten" (exact,
// case-sensitive); any other text as it is. Pure.
QString visibilityLabel(const QString& visibility);

// The label in the tint colour (the palette's Highlight) on a capsule of the tint at 0.18
// opacity. Main thread.
class VisibilityBadge final : public QWidget {
  Q_OBJECT

 public:
  explicit VisibilityBadge(QWidget* parent = nullptr);
  void setVisibility(const QString& visibility);
  const QString& label() const { return label_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
};

}  // namespace varnel::app::views
