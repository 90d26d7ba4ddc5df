// ScopePicker: the display-scope menu top left in the sidebar header; AccountPicker: the presence
// menu at the right end of the detail header.
#pragma once

#include <QList>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <optional>

#include "bindings/records.h"

class QActionGroup;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// A menu whose items may be drawn in the secondary colour (action property "secondary") and
// whose section headers hold their text escaped like item texts ('&&' for '&'): assistive
// tools read it the same way for both, and the header draws it as it is. Items of one choice
// are grouped, so the style marks them as exclusive (radio marks, not check boxes).
class TintedMenu final : public QMenu {
  Q_OBJECT

 public:
  using QMenu::QMenu;
  // A new exclusive group for the items of one choice; it may have none checked.
  QActionGroup* choiceGroup();
  // Removes every item and every choice group.
  void clearAll();
  // The style option an item is drawn with (tests).
  QStyleOptionMenuItem itemOption(const QAction* action) const {
    QStyleOptionMenuItem option;
    initStyleOption(&option, action);
    return option;
  }

 protected:
  void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

 private:
  QList<QActionGroup*> groups_;
};

// The scope title: "Alle" without a scope or when the scope's account is not connected; else
// the label, elided to 17 user-perceived characters and "…" from 19 on. Pure.
QString scopeTitle(const std::optional<QString>& displayKey,
                   const QList<bindings::FfiAccount>& connected);

// Hidden below two connected accounts. The menu is rebuilt from the model when it opens and
// when the model changes while it is open; checks come only from the model. Main thread.
class ScopePicker final : public QToolButton {
  Q_OBJECT

 public:
  explicit ScopePicker(model::SessionModel& model, QWidget* parent = nullptr);
  TintedMenu* scopeMenu() const { return menu_; }

 private:
  void refresh();
  void rebuild();

  model::SessionModel& model_;
  TintedMenu* menu_;
};

// The presence menu: title, two spaces and symbol in the presence colour, no menu arrow.
class AccountPicker final : public QToolButton {
  Q_OBJECT

 public:
  explicit AccountPicker(model::SessionModel& model, QWidget* parent = nullptr);
  TintedMenu* presenceMenu() const { return menu_; }
  QString statusTitle() const;
  QString statusSymbol() const;
  QColor statusColor() const;
  QString helpText() const;
  QSize sizeHint() const override;
  // Without the menu feature, so no pull-down arrow is drawn.
  void initStyleOption(QStyleOptionToolButton* option) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void rebuild();
  // One item per presence; `section` is the header above them (empty without one).
  void addStatusGroup(const std::optional<QString>& target, const std::optional<QString>& current,
                      const QString& section);

  model::SessionModel& model_;
  TintedMenu* menu_;
};

}  // namespace varnel::app::views
