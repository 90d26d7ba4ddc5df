// The base of the management forms: heading, "Abbrechen" and the default button "Speichern", the
// error line, and a save that keeps the form open until it succeeded.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// Saves on the account it is given (the one its management dialog captured) and closes once the
// save succeeded; a failed save keeps the form with its input and shows the error in it.
// "Speichern" rests while a save runs and while the input cannot be saved. Window-modal; deletes
// itself when closed. Main thread.
class EditForm : public QDialog {
  Q_OBJECT

 public:
  const QString& heading() const { return heading_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  // The failed save's text (hidden while there is none).
  QLabel* errorLabel() const { return error_; }
  bool saving() const { return saving_; }

 protected:
  using SaveDone = std::function<void(const std::optional<QString>& error)>;
  // A row of the form's column and its stretch.
  using Row = std::pair<QWidget*, int>;

  EditForm(model::SessionModel& model, QString accountKey, QString heading, QWidget* parent);

  // Whether the input can be saved now.
  virtual bool savable() const = 0;
  // Starts the save on `accountKey_`; `done` hears how it ended, while the form lives.
  virtual void startSave(SaveDone done) = 0;
  // Enables "Speichern" as the input and a running save allow; call whenever the input changes.
  void updateSave();
  // The usual form: the heading, `rows`, the error line and the buttons at the trailing edge,
  // `spacing` apart. The focusable rows come first in the tab order, then the buttons; the first
  // takes the focus.
  void layOutForm(const QList<Row>& rows, int spacing);
  // A fixed width, and a fixed height that follows the content as the error line comes and goes.
  void fixWidth(int width);

  model::SessionModel& model_;
  const QString accountKey_;

 private:
  void save();
  void saved(const std::optional<QString>& error);
  void fitHeight();

  QString heading_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* save_;
  bool saving_ = false;
  bool fixedSize_ = false;
};

}  // namespace varnel::app::views
