// A menu item under a section header, read by assistive tools together with its section.
#pragma once

#include <QAction>
#include <QPointer>
#include <QString>

class QMenu;

namespace varnel::app::views {

// A screen reader announces menu items one by one as the focus moves and never reads the
// section headers between them: several sections offering the same items ("Online",
// "Abwesend", "Offline" per account) would sound alike. This item gives its section's header
// to assistive tools as its accessible description; its name stays its text. Main thread.
class SectionAction final : public QAction {
  Q_OBJECT

 public:
  // Added to `menu` by the caller (QMenu::addAction(QAction*)).
  SectionAction(const QString& text, const QString& section, QMenu* menu);

  const QString& section() const { return section_; }
  QMenu* menu() const { return menu_; }

 private:
  QString section_;
  QPointer<QMenu> menu_;
};

}  // namespace varnel::app::views
