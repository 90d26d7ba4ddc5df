// Tab order by layout: listing the stops, relinking the chain, and keeping it so.
#include "views/common/tab_chain.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QSet>
#include <QSplitter>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace varnel::app::views {
namespace {

bool takesTab(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The focus proxy at the end of `widget`'s proxies when it lies inside `widget`, else null.
QWidget* innerProxy(const QWidget* widget) {
  QWidget* proxy = widget->focusProxy();
  while (proxy && proxy->focusProxy()) proxy = proxy->focusProxy();
  return proxy && widget->isAncestorOf(proxy) ? proxy : nullptr;
}

// Where an item stands in a grid or form: row first, then column (or label before field).
std::pair<int, int> gridPlace(QLayout* layout, int index) {
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
  }
  if (auto* form = qobject_cast<QFormLayout*>(layout)) {
    int row = 0;
    QFormLayout::ItemRole role = QFormLayout::LabelRole;
    form->getItemPosition(index, &row, &role);
    return {row, int(role)};
  }
  return {0, index};
}

void appendLaidOut(QLayout* layout, QList<QWidget*>& out) {
  QList<int> order;
  for (int i = 0; i < layout->count(); ++i) order.append(i);
  if (qobject_cast<QGridLayout*>(layout) || qobject_cast<QFormLayout*>(layout)) {
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return gridPlace(layout, a) < gridPlace(layout, b); });
  } else if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
    if (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)
      std::reverse(order.begin(), order.end());
  }
  for (const int i : order) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* widget = item->widget()) {
      out.append(widget);
    } else if (QLayout* inner = item->layout()) {
      appendLaidOut(inner, out);
    }
  }
}

// The child widgets of `parent` in screen order: laid out first, the others after them.
QList<QWidget*> childrenInScreenOrder(QWidget* parent) {
  QList<QWidget*> ordered;
  if (auto* splitter = qobject_cast<QSplitter*>(parent)) {
    for (int i = 0; i < splitter->count(); ++i) ordered.append(splitter->widget(i));
  } else if (QLayout* layout = parent->layout()) {
    appendLaidOut(layout, ordered);
  }
  QList<QWidget*> out;
  QSet<QWidget*> seen;
  for (QWidget* child : std::as_const(ordered)) {
    if (child->parentWidget() == parent && !seen.contains(child)) {
      seen.insert(child);
      out.append(child);
    }
  }
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child && !seen.contains(child)) out.append(child);
  }
  return out;
}

// One step of the relinking: `widget` goes right after `after` (none for the first stop).
struct Link {
  QWidget* after;
  QWidget* widget;
};

// The last widget Tab stops at inside `proxy`'s part of the chain: the proxy or a part of it
// (a tab bar's scroll buttons).
QWidget* lastStopOf(QWidget* proxy) {
  QWidget* last = proxy;
  for (QWidget* w = proxy->nextInFocusChain(); w && w != proxy && proxy->isAncestorOf(w);
       w = w->nextInFocusChain()) {
    if (takesTab(w)) last = w;
  }
  return last;
}

// Appends the stops below `parent` in screen order; `last` is the widget the next stop follows.
// Proxies in `skip` stand where their compound widget stands and are left out here.
void collectLinks(QWidget* parent, QWidget*& last, QList<Link>& links, QList<QWidget*>& skip) {
  for (QWidget* child : childrenInScreenOrder(parent)) {
    if (child->isWindow() || skip.contains(child)) continue;
    QWidget* proxy = innerProxy(child);
    // A compound widget (a tab widget) is one stop that Tab enters at its proxy; Qt moves it
    // together with its inside. The rest of its inside follows the proxy. One without a focus
    // policy of its own cannot be moved, so only its inside is ordered.
    if (proxy && child->focusPolicy() != Qt::NoFocus) {
      if (!takesTab(proxy)) continue;
      links.append(Link{last, child});
      QWidget* inner = lastStopOf(proxy);
      const QWidget* afterProxy = inner;
      skip.append(proxy);
      collectLinks(child, inner, links, skip);
      skip.removeLast();
      last = inner == afterProxy ? child : inner;
      continue;
    }
    if (takesTab(child)) {
      links.append(Link{last, child});
      last = child;
    }
    collectLinks(child, last, links, skip);
  }
}

QList<Link> linksBelow(QWidget* root) {
  QList<Link> links;
  QWidget* last = nullptr;
  QList<QWidget*> skip;
  collectLinks(root, last, links, skip);
  return links;
}

// The widget of `links` that comes first in the focus chain after `root`.
QWidget* firstInChain(QWidget* root, const QList<Link>& links) {
  QSet<QWidget*> set;
  for (const Link& link : links) set.insert(link.widget);
  for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
    if (set.contains(w)) return w;
  }
  return links.front().widget;
}

// Watches the tree below its parent and arranges the parent's Tab chain again after it changed.
class TabChainKeeper final : public QObject {
 public:
  explicit TabChainKeeper(QWidget* root) : QObject(root), root_(root) { arrange(); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded || type == QEvent::LayoutRequest) schedule();
    return false;
  }

 private:
  // Once per event-loop turn: a widget that just joined is not made yet when it is announced.
  void schedule() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pending_ = false;
          arrange();
        },
        Qt::QueuedConnection);
  }

  void arrange() {
    watch(root_);
    arrangeTabChain(root_);
  }

  void watch(QWidget* widget) {
    if (!watched_.contains(widget)) {
      watched_.insert(widget);
      widget->installEventFilter(this);
      connect(widget, &QObject::destroyed, this, [this](QObject* gone) { watched_.remove(gone); });
    }
    for (QObject* object : widget->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child && !child->isWindow()) watch(child);
    }
  }

  QWidget* root_;
  QSet<QObject*> watched_;
  bool pending_ = false;
};

}  // namespace

void arrangeTabChain(QWidget* root) {
  const QList<Link> links = linksBelow(root);
  if (links.size() < 2) return;
  // Each step puts a widget right after another: the run starts where the first of them in
  // the chain stands, and that one moves to its own place later in the run.
  QWidget* start = firstInChain(root, links);
  if (start != links.front().widget) QWidget::setTabOrder(start, links.front().widget);
  for (const Link& link : links) {
    if (link.after) QWidget::setTabOrder(link.after, link.widget);
  }
}

void keepTabChainInScreenOrder(QWidget* root) {
  new TabChainKeeper(root);
}

}  // namespace varnel::app::views
