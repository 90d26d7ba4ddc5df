// The accessibility tree of a widget as assistive tools read it, and checks over it.
#pragma once

#include <QAccessible>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace varnel::testing {

// One object of the tree: what a screen reader would say about it.
struct AccessibleNode {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QString description;
  QAccessible::State state;
  // Names of the ancestors below the root, outermost first (for messages).
  QStringList path;

  bool checked() const { return state.checked; }
  bool shown() const { return !state.invisible; }
  QString where() const {
    return (path + QStringList{name}).join(QStringLiteral(" › ")) +
           QStringLiteral(" [role %1]").arg(int(role));
  }
};

// Every object below (and including) `root`, depth first, as QAccessibleInterface reports it.
// Popup menus are windows of their own: walk them from the menu.
inline QList<AccessibleNode> accessibleTree(QObject* root) {
  QList<AccessibleNode> nodes;
  const auto walk = [&nodes](auto&& self, QAccessibleInterface* iface, QStringList path,
                             int depth) -> void {
    if (iface == nullptr || !iface->isValid() || depth > 60) return;
    AccessibleNode node;
    node.role = iface->role();
    node.name = iface->text(QAccessible::Name);
    node.description = iface->text(QAccessible::Description);
    node.state = iface->state();
    node.path = path;
    nodes.append(node);
    if (!node.name.isEmpty()) path.append(node.name);
    for (int i = 0; i < iface->childCount(); ++i) self(self, iface->child(i), path, depth + 1);
  };
  walk(walk, QAccessible::queryAccessibleInterface(root), {}, 0);
  return nodes;
}

// The shown nodes named `name` (of `role`, when given).
inline QList<AccessibleNode> findNodes(const QList<AccessibleNode>& tree, const QString& name,
                                       std::optional<QAccessible::Role> role = std::nullopt) {
  QList<AccessibleNode> found;
  for (const auto& node : tree) {
    if (node.name == name && node.shown() && (!role || node.role == *role)) found.append(node);
  }
  return found;
}

// The one shown node named `name` (of `role`, when given); none when there is none or several.
inline std::optional<AccessibleNode> findNode(
    const QList<AccessibleNode>& tree, const QString& name,
    std::optional<QAccessible::Role> role = std::nullopt) {
  const auto found = findNodes(tree, name, role);
  if (found.size() != 1) return std::nullopt;
  return found.first();
}

// A menu as a screen reader walks it: "[header]" for a section, "✓" before a checked item.
inline QStringList menuReading(const QList<AccessibleNode>& tree) {
  QStringList out;
  for (const auto& node : tree) {
    if (node.role == QAccessible::Separator) {
      out.append(node.name.isEmpty() ? QStringLiteral("---")
                                     : QStringLiteral("[") + node.name + u']');
    } else if (node.role == QAccessible::MenuItem) {
      out.append((node.checked() ? QStringLiteral("✓") : QString()) + node.name);
    }
  }
  return out;
}

// Names and descriptions that carry markup, which screen readers would read out tag by tag.
inline QStringList markupInTexts(const QList<AccessibleNode>& tree) {
  static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*[a-zA-Z][^>]*>"));
  QStringList found;
  for (const auto& node : tree) {
    for (const QString& text : {node.name, node.description}) {
      if (tag.match(text).hasMatch()) found.append(node.where() + QStringLiteral(": ") + text);
    }
  }
  return found;
}

// Shown controls a user operates that have no name to be announced by.
inline QStringList unnamedControls(const QList<AccessibleNode>& tree) {
  QStringList found;
  for (const auto& node : tree) {
    switch (node.role) {
      case QAccessible::Button:
      case QAccessible::CheckBox:
      case QAccessible::RadioButton:
      case QAccessible::ButtonMenu:
      case QAccessible::ComboBox:
      case QAccessible::EditableText:
      case QAccessible::List:
      case QAccessible::ListItem:
      case QAccessible::PageTab:
        if (node.shown() && node.name.trimmed().isEmpty()) found.append(node.where());
        break;
      default:
        break;
    }
  }
  return found;
}

}  // namespace varnel::testing
