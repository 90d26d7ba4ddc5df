// The placeholder a pane shows when it has nothing to show: a symbol, a title and a description.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace varnel::app::views {

// Texts are shown literally. Main thread.
class EmptyStateView final : public QWidget {
  Q_OBJECT

 public:
  EmptyStateView(const QString& symbol, const QString& title, const QString& description,
                 QWidget* parent = nullptr);

  void setTexts(const QString& title, const QString& description);
  QString title() const;
  QString description() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void paintSymbol();

  QString symbol_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* description_;
};

}  // namespace varnel::app::views
