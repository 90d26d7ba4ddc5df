// SessionListView: counters, list-type segments and the session list of the sessions tab.
#pragma once

#include <QIdentityProxyModel>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include "views/common/empty_overlay.h"

class QProgressBar;
class QHBoxLayout;
class QShortcut;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

class BusyIndicator;
class SegmentedControl;

// The model's session rows with the texts views and assistive tools read: the name as display
// and accessible text; "ungelesen" while the unread dot shows, the badge label and the second
// line as accessible description. Main thread.
class SessionRowsModel final : public QIdentityProxyModel {
  Q_OBJECT

 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override;
};

// The list itself: a click or Return/Enter asks to open the row, once. Main thread.
class SessionListWidget final : public QListView {
  Q_OBJECT

 public:
  explicit SessionListWidget(QWidget* parent = nullptr);

 Q_SIGNALS:
  void openRequested(const QModelIndex& index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Observes the model only; every action is a model call. Main thread.
class SessionListView final : public QWidget {
  Q_OBJECT

 public:
  explicit SessionListView(model::SessionModel& model, QWidget* parent = nullptr);

  // Parts, for tests.
  SessionListWidget* list() const { return list_; }
  SegmentedControl* segments() const { return segments_; }
  QWidget* statsBar() const { return stats_; }
  BusyIndicator* loadingIndicator() const { return busy_; }
  EmptyOverlay* emptyLabel() const { return empty_; }
  QProgressBar* refreshBar() const { return refreshBar_; }
  // Reloads without the loading overlay (F5, Ctrl+R); ignored while one runs.
  void refresh();
  // F5 and Ctrl+R refresh while the focus is anywhere inside `scope` (an ancestor, such as the
  // whole sessions tab); the view itself until set.
  void setRefreshScope(QWidget* scope);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showStats();
  void showSegments();
  void showOverlay();
  void placeOverlay();
  void open(const QModelIndex& index);

  model::SessionModel& model_;
  QWidget* stats_;
  QHBoxLayout* statsLayout_;
  SegmentedControl* segments_;
  SessionListWidget* list_;
  SessionRowsModel* rows_;
  BusyIndicator* busy_;
  EmptyOverlay* empty_;
  QProgressBar* refreshBar_;
  // Receiver of the running refresh; none when idle.
  QPointer<QObject> refreshing_;
  QList<QPointer<QShortcut>> refreshKeys_;
};

}  // namespace varnel::app::views
