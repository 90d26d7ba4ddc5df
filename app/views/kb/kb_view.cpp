/*
 * Turns typed search text and row choices into calls on the session model, and shows the model's
 * articles and loading state in return. Searching, resetting and coming on screen start requests
 * without waiting for an answer here; showLoading() follows the model's two change signals and
 * switches between the busy bar and the empty text. A chosen row is read back as a whole record,
 * so its article is opened with the account key stored beside it.
 */
#include "views/kb/kb_view.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/picker_row_delegate.h"
#include "views/kb/article_list_view.h"
#include "views/kb/context_rules.h"

namespace varnel::app::views {
namespace {

// Gives a copy of the row's record. An index without such data, an invalid one included, gives a
// default-constructed record, since QVariant::value() falls back to that.
model::AccountArticle rowAt(const QModelIndex& index) {
  return index.data(model::SessionModel::ListModel<model::AccountArticle>::RecordRole)
      .value<model::AccountArticle>();
}

}  // namespace

KBView::KBView(model::SessionModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      query_(new QLineEdit(this)),
      search_(new QPushButton(QStringLiteral("Suchen"), this)),
      reset_(new QPushButton(QStringLiteral("Zurücksetzen"), this)),
      busyRow_(new QWidget(this)),
      busy_(new QProgressBar(busyRow_)),
      list_(new ArticleListView(this)) {
  setAccessibleName(QStringLiteral("Wissen"));
  query_->setPlaceholderText(QStringLiteral("Wissensdatenbank durchsuchen …"));
  query_->setAccessibleName(QStringLiteral("Wissensdatenbank durchsuchen"));
  search_->setAccessibleName(QStringLiteral("Suchen"));
  reset_->setAccessibleName(QStringLiteral("Zurücksetzen"));
  // Set by hand because the field starts empty and textChanged reports only later changes.
  reset_->setVisible(false);
  // Equal minimum and maximum put QProgressBar in its indeterminate state: it shows activity, not
  // a percentage.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setAccessibleName(QStringLiteral("Artikel werden geladen"));
  list_->setAccessibleName(QStringLiteral("Artikel"));
  list_->setEmptyText(QStringLiteral("Keine Artikel"));
  list_->setModel(new AccessibleRows(
      model_.kbArticlesModel(),
      [](const QModelIndex& index) { return articleRowText(rowAt(index).article); }, list_));
  list_->setItemDelegate(new PickerRowDelegate(
      {RowLine{TextStyle::body, QFont::Medium, false, 1},
       RowLine{TextStyle::caption, QFont::Normal, true, 1}},
      [](const QModelIndex& index) -> std::vector<std::optional<QString>> {
        const model::AccountArticle row = rowAt(index);
        std::optional<QString> tags;
        // Tags "a" and "b" become "a · b"; without tags the second line stays nullopt instead of
        // an empty text.
        if (!row.article.tags.isEmpty()) tags = row.article.tags.join(QStringLiteral(" · "));
        return {row.article.title, tags};
      },
      list_));

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 8, 8);
  bar->addWidget(query_, 1);
  bar->addWidget(search_);
  bar->addWidget(reset_);
  auto* busyLayout = new QHBoxLayout(busyRow_);
  busyLayout->setContentsMargins(8, 8, 8, 8);
  busyLayout->addWidget(busy_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(bar);
  // The bar sits in a row widget of its own so that hiding the row also removes its margins: a box
  // layout gives hidden widgets no room.
  layout->addWidget(busyRow_);
  layout->addWidget(list_, 1);
  setTabOrder(query_, search_);
  setTabOrder(search_, reset_);
  setTabOrder(reset_, list_);

  connect(query_, &QLineEdit::returnPressed, this, &KBView::search);
  connect(search_, &QPushButton::clicked, this, &KBView::search);
  connect(reset_, &QPushButton::clicked, this, &KBView::resetSearch);
  // Any character counts, blanks too.
  connect(query_, &QLineEdit::textChanged, this,
          [this](const QString& text) { reset_->setVisible(!text.isEmpty()); });
  connect(list_, &ArticleListView::chosen, this, [this](const QModelIndex& index) {
    const model::AccountArticle row = rowAt(index);
    model_.openKb(row.accountKey, row.article);
  });
  connect(&model_, &model::SessionModel::kbLoadingChanged, this, &KBView::showLoading);
  connect(&model_, &model::SessionModel::kbArticlesChanged, this, &KBView::showLoading);
  // The signals tell only of changes, so a load already running when the view is built has to be
  // picked up here.
  showLoading();
}

void KBView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // An empty list is the only sign used for "not loaded", so each such show asks again until there
  // are rows.
  if (!event->spontaneous() && model_.kbArticles().isEmpty()) model_.loadKb();
}

void KBView::search() {
  model_.searchKb(query_->text());  // as typed: the model trims
}

void KBView::resetSearch() {
  // Clearing a filled field emits textChanged, which also hides the reset button.
  query_->clear();
  model_.loadKb();
}

// Bar and empty text exclude each other, so "Keine Artikel" is not claimed while an answer is
// still due.
void KBView::showLoading() {
  busyRow_->setVisible(model_.kbLoading());
  list_->setEmptyTextShown(!model_.kbLoading());
}

}  // namespace varnel::app::views
