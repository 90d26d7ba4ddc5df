/*
 * Makes a menu item readable to assistive tools together with the section it stands in.
 * Constructing the first SectionAction registers a factory with QAccessible; from then on a query
 * for such an action yields an interface that reads name, section, place and state live from the
 * action and its menu. Nothing is cached, so changes to the action show at the next query. Both
 * action and menu are held by guarded pointers, and the interface turns invalid as soon as either
 * is gone.
 */
#include "views/common/section_action.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>

#include "views/common/mnemonic.h"

namespace varnel::app::views {
namespace {

// A menu item as Qt's own menus present it (role, state, place, press), with the section as
// its description.
class SectionItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit SectionItemAccessible(SectionAction* action) : action_(action) {}

  // False once the action or its menu has been destroyed. The methods below that use the menu
  // check this first, since an assistive tool may still hold the interface by then.
  bool isValid() const override { return action_ && action_->menu(); }
  QObject* object() const override { return action_; }
  QWindow* window() const override { return isValid() ? action_->menu()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return isValid() ? QAccessible::queryAccessibleInterface(action_->menu()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return withoutMnemonics(action_->text());
    if (t == QAccessible::Description) return action_->section();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    // actionGeometry is relative to the menu, while accessibility rects are in screen coordinates;
    // only the corner needs mapping, the size stays.
    const QRect area = action_->menu()->actionGeometry(action_);
    return {action_->menu()->mapToGlobal(area.topLeft()), area.size()};
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    QMenu* menu = action_->menu();
    if (!menu->isVisible() || !action_->isVisible()) state.invisible = true;
    // Menu items are not widgets and never hold focus themselves: the menu's active action stands
    // for the focused item.
    if (menu->activeAction() == action_) state.focused = true;
    state.focusable = true;
    if (!action_->isEnabled()) state.disabled = true;
    state.checkable = action_->isCheckable();
    state.checked = action_->isChecked();
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast must come before the conversion to void*: the action interface is the second base
    // and lies at another address than `this`.
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name != pressAction() || !isValid() || !action_->isEnabled()) return;
    // Triggering runs the connected slots, which may delete the menu, so it is held by a guarded
    // local and hidden only if it still exists. Hiding is needed because trigger() alone doesn't
    // close an open menu.
    QPointer<QMenu> menu = action_->menu();
    action_->trigger();
    if (menu) menu->hide();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<SectionAction> action_;
};

// QAccessible asks installed factories by class name; null for other classes lets it go on
// looking. The returned interface belongs to QAccessible.
QAccessibleInterface* sectionItemFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(SectionAction::staticMetaObject.className())) {
    if (auto* action = qobject_cast<SectionAction*>(object)) {
      return new SectionItemAccessible(action);
    }
  }
  return nullptr;
}

}  // namespace

SectionAction::SectionAction(const QString& text, const QString& section, QMenu* menu)
    : QAction(text, menu), section_(section), menu_(menu) {
  // A static local is initialised once, so the factory is installed with the first item and not
  // again for later ones.
  static const bool installed = [] {
    QAccessible::installFactory(sectionItemFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace varnel::app::views
