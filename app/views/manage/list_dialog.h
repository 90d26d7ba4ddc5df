// The base of the management lists: the header with "Hinzufügen" and "Fertig", the account's
// list of painted rows with its empty text, the context menu and the Delete key, the error line
// of a failed delete, and one form at a time over it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <cstdint>
#include <functional>
#include <optional>

#include "views/manage/row_actions.h"

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// Manages the account resolved when it was opened, and only that one: every load, save and
// delete names it, and the list is that account's list, so opening another account's
// conversation meanwhile changes nothing here. Loads the list on every show. A click or Return on
// a row opens its edit form, "Hinzufügen" a new one. No default button: Return never closes it.
// Window-modal; deletes itself when closed. Main thread.
class ListDialog : public QDialog {
  Q_OBJECT

 public:
  const QString& accountKey() const { return accountKey_; }
  QListView* list() const { return list_; }
  QLabel* emptyText() const { return empty_; }
  QToolButton* addButton() const { return add_; }
  QPushButton* doneButton() const { return done_; }
  // A failed delete's text (hidden while there is none).
  QLabel* errorLabel() const { return error_; }
  // The open form over the list, or null.
  QDialog* child() const { return child_; }
  // Opens the edit form for the row (an invalid index: a new entry) unless a form is open.
  void openEditor(const QModelIndex& index);
  // Deletes the row's entry at once and without confirmation, by the id the row has now. Ignored
  // while a delete runs and for an entry already deleted, so a repeated Delete press deletes
  // one entry. The row goes with the reload after the delete (then no row is current until the
  // agent chooses one), and stays with the error shown here when the delete fails.
  void deleteRow(const QModelIndex& index);

 protected:
  using Done = std::function<void(const std::optional<QString>& error)>;

  // `title` heads the dialog and names its list.
  ListDialog(model::SessionModel& model, const QString& title, QWidget* parent);

  // Shows `rows` painted by `delegate` (both owned by the list from now on), `emptyText` while
  // there are none, and a context menu of `actions` followed by "Löschen".
  void showRows(QAbstractItemModel* rows, QAbstractItemDelegate* delegate, const QString& emptyText,
                QList<RowActions::Action> actions = {});
  // Whether a form is open over the list.
  bool formOpen() const;
  // Opens `form` over the list as its one form.
  void openForm(QDialog* form);

  // Loads the list of `accountKey_`.
  virtual void load() = 0;
  // A new edit form for the row's entry (an invalid index: a new entry).
  virtual QDialog* makeEditor(const QModelIndex& index) = 0;
  // The id of the row's entry.
  virtual int64_t rowId(const QModelIndex& index) const = 0;
  // Deletes entry `id` on `accountKey_`; `done` hears how it ended, while the dialog lives.
  virtual void remove(int64_t id, Done done) = 0;
  // A click on a row: its edit form.
  virtual void rowClicked(const QModelIndex& index);

  void showEvent(QShowEvent* event) override;

  model::SessionModel& model_;
  const QString accountKey_;

 private:
  QListView* list_;
  QLabel* empty_ = nullptr;
  QLabel* error_;
  QToolButton* add_;
  QPushButton* done_;
  QPointer<QDialog> child_;
  bool deleting_ = false;
  QSet<int64_t> deleted_;
  // The current row is being removed.
  bool currentGoes_ = false;
};

}  // namespace varnel::app::views
