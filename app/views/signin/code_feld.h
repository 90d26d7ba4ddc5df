// CodeFeld: the one-time-code entry of a password sign-in, shown while the model asks for a code.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varnel::app::model {
class SessionModel;
}

namespace varnel::app::views {

// Holds the code text for the form's life; takes no room while the model's codeFeld is false.
// When the model starts asking for a code, the field takes the focus. Main thread.
class CodeFeld final : public QWidget {
  Q_OBJECT

 public:
  explicit CodeFeld(model::SessionModel& model, QWidget* parent = nullptr);

  QString code() const;
  void clear();
  QLineEdit* edit() const { return edit_; }
  QPushButton* backToPhone() const { return back_; }

 Q_SIGNALS:
  // Return or Enter in the field.
  void submitted();

 private:
  void refresh();
  void setTexts();

  model::SessionModel& model_;
  QLineEdit* edit_;
  QLabel* hint_;
  QPushButton* back_;
  bool asked_ = false;  // codeFeld at the last refresh
  bool textsSet_ = false;
};

}  // namespace varnel::app::views
