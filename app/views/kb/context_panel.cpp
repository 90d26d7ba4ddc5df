/*
 * Shows, for the conversation open when the panel was made, the customer, earlier sessions, an AI
 * assistant and related articles in one scrolling page. The constructor builds the widgets and
 * connects them; the refresh methods then fill them from the model, once at the start and again on
 * its signals. The panel remembers the account and session id and closes itself when the selection
 * moves elsewhere. Suggestions go into the composer, which the panel does not own and which may
 * outlive it, so both are held by guarded pointers there.
 */
#include "views/kb/context_panel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/accessible_rows.h"
#include "views/common/busy_indicator.h"
#include "views/common/colors.h"
#include "views/common/symbols.h"
#include "views/common/text_styles.h"
#include "views/kb/article_list_view.h"
#include "views/kb/context_row_delegates.h"
#include "views/kb/context_rules.h"

namespace varnel::app::views {
namespace {

constexpr int kPadding = 16;

void makeSecondary(QWidget* widget) {
  // Changes a copy of the widget's own palette, so just the text colour differs from before.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colors::secondary(palette));
  widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, TextStyle style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Customer data and summaries pass through here; plain text keeps any markup in them from being
  // rendered.
  label->setTextFormat(Qt::PlainText);
  label->setFont(textFont(style));
  return label;
}

// A section: its heading over its content, spacing 6.
QVBoxLayout* section(const QString& heading, QWidget* widget) {
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(plainLabel(heading, TextStyle::headline, widget));
  return layout;
}

// An icon and a callout line in the secondary colour; the label shows customer text as is.
QWidget* iconRow(const QString& symbol, QLabel* label, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* icon = new QLabel(row);
  // The icon is as tall as one line of the label's font. The pixmap is made for the screen's pixel
  // ratio so that it stays sharp on dense displays.
  const int size = QFontMetrics(textFont(TextStyle::callout)).height();
  icon->setPixmap(
      symbolPixmap(symbol, size, colors::secondary(row->palette()), row->devicePixelRatioF()));
  label->setParent(row);
  makeSecondary(label);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(icon);
  layout->addWidget(label, 1);
  return row;
}

// A list inside the scrolling page: as high as its rows, never scrolling itself.
void fitToRows(ArticleListView* list) {
  // The list must already have its model and delegate: the model is connected to and measured
  // below, and the delegate gives the row heights.
  list->setFrameShape(QFrame::NoFrame);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Adds up the row heights: rows of 40, 40 and 56 make the list 136 high. Without rows the height
  // is 0.
  const auto fit = [list] {
    int height = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) height += list->sizeHintForRow(row);
    list->setFixedHeight(height);
  };
  QAbstractItemModel* model = list->model();
  // The list is the context of these connections, so they end with it. They are tied to the
  // present model; a later setModel() on the list would need them made again.
  QObject::connect(model, &QAbstractItemModel::rowsInserted, list, fit);
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, fit);
  QObject::connect(model, &QAbstractItemModel::modelReset, list, fit);
  fit();
}

// The summary's box: a faint rounded background.
class SummaryBox final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // Comes to an opacity of 0.04, laid over the text colour, so the box stays faint on light and
    // dark backgrounds alike.
    fill.setAlphaF(0.1 * 0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

// Replaces the whole text as one undoable step.
void replaceText(QPlainTextEdit* edit, const QString& text) {
  // Works through a cursor because setPlainText() would clear the undo history. With the edit
  // block, a single undo brings back what the agent had typed.
  QTextCursor cursor(edit->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(text);
  cursor.endEditBlock();
  // The editing cursor ends up behind the inserted text, ready for typing on.
  edit->setTextCursor(cursor);
}

}  // namespace

ContextPanel* ContextPanel::present(model::SessionModel& model, QPlainTextEdit* composer,
                                    QWidget* window) {
  // Without an open conversation there is nothing to show: no panel is made and the caller gets
  // null.
  if (!model.selected()) return nullptr;
  auto* panel = new ContextPanel(model, composer, window);
  panel->open();
  // The panel deletes itself when closed, so a caller that keeps this pointer has to guard it.
  return panel;
}

ContextPanel::ContextPanel(model::SessionModel& model, QPlainTextEdit* composer, QWidget* parent)
    : QDialog(parent),
      model_(model),
      composer_(composer),
      accountKey_(model.selectedAccountKey()),
      sessionId_(model.selected() ? model.selected()->id : 0),
      done_(new QPushButton(QStringLiteral("Fertig"), this)) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(420, 520);
  setWindowTitle(QStringLiteral("Kontext"));

  // Header.
  QFont titleFont = textFont(TextStyle::title);
  titleFont.setBold(true);
  auto* title = new QLabel(QStringLiteral("Kontext"), this);
  title->setFont(titleFont);
  done_->setAccessibleName(QStringLiteral("Fertig"));
  // Return presses this button unless the focused widget uses the key itself, as the lists do for
  // their current row.
  done_->setDefault(true);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  header->addWidget(title);
  header->addStretch(1);
  header->addWidget(done_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page follows the width of the viewport, so long texts wrap instead of needing the
  // horizontal scroll bar turned off next.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget(scroll);
  page->setAccessibleName(QStringLiteral("Kontext"));
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  pageLayout->setSpacing(18);

  // Customer.
  auto* customer = new QWidget(page);
  auto* customerLayout = section(QStringLiteral("Kunde"), customer);
  // Made empty; refreshCustomer() fills in name, email and phone at the end of the constructor.
  name_ = plainLabel({}, TextStyle::body, customer);
  QFont nameFont = name_->font();
  nameFont.setWeight(QFont::Medium);
  name_->setFont(nameFont);
  name_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  email_ = plainLabel({}, TextStyle::callout, customer);
  phone_ = plainLabel({}, TextStyle::callout, customer);
  emailRow_ = iconRow(QStringLiteral("envelope"), email_, customer);
  phoneRow_ = iconRow(QStringLiteral("phone"), phone_, customer);
  auto* block = new QVBoxLayout;
  block->setSpacing(3);
  block->addWidget(name_);
  block->addWidget(emailRow_);
  block->addWidget(phoneRow_);
  customerLayout->addLayout(block);

  // Earlier sessions.
  auto* earlier = new QWidget(page);
  auto* earlierLayout = section(QStringLiteral("Frühere Anfragen"), earlier);
  noHistory_ = plainLabel(QStringLiteral("Keine"), TextStyle::callout, earlier);
  makeSecondary(noHistory_);
  history_ = new ArticleListView(earlier);
  history_->setAccessibleName(QStringLiteral("Frühere Anfragen"));
  // The wrapper gives each row a spoken text built from its record and belongs to the list.
  // Records can still be read through it by RecordRole, which the handler for chosen rows depends
  // on.
  history_->setModel(new AccessibleRows(
      model_.ctxHistoryModel(),
      [](const QModelIndex& index) {
        return earlierSessionRowText(
            index.data(model::SessionModel::ListModel<bindings::FfiSession>::RecordRole)
                .value<bindings::FfiSession>());
      },
      history_));
  history_->setItemDelegate(new EarlierSessionDelegate(history_));
  // Comes after the model and the delegate are set, as fitToRows() uses both.
  fitToRows(history_);
  earlierLayout->addWidget(noHistory_);
  earlierLayout->addWidget(history_);

  // Assistant.
  assistant_ = new QWidget(page);
  auto* assistantLayout = section(QStringLiteral("KI-Assistent"), assistant_);
  suggest_ = new QPushButton(symbolIcon(QStringLiteral("sparkles")),
                             QStringLiteral("Antwortvorschlag"), assistant_);
  summarize_ = new QPushButton(symbolIcon(QStringLiteral("text.alignleft")),
                               QStringLiteral("Zusammenfassung"), assistant_);
  suggest_->setAccessibleName(QStringLiteral("Antwortvorschlag"));
  summarize_->setAccessibleName(QStringLiteral("Zusammenfassung"));
  // Otherwise a focused one of these would become the default button and take Return from
  // "Fertig".
  for (QPushButton* button : {suggest_, summarize_}) button->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(suggest_);
  buttons->addWidget(summarize_);
  buttons->addStretch(1);
  busy_ = new BusyIndicator(assistant_, 16);
  busy_->setAccessibleName(QStringLiteral("KI-Assistent arbeitet"));
  summaryBox_ = new SummaryBox(assistant_);
  summary_ = plainLabel({}, TextStyle::body, summaryBox_);
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Its name is the summary itself (a label's text), so assistive tools read it; the box
  // says what it is.
  summary_->setAccessibleDescription(QStringLiteral("Zusammenfassung"));
  auto* summaryLayout = new QVBoxLayout(summaryBox_);
  summaryLayout->setContentsMargins(8, 8, 8, 8);
  summaryLayout->addWidget(summary_);
  assistantLayout->addLayout(buttons);
  assistantLayout->addSpacing(4);
  assistantLayout->addWidget(busy_, 0, Qt::AlignLeft);
  assistantLayout->addSpacing(4);
  assistantLayout->addWidget(summaryBox_);

  // Related articles.
  articles_ = new QWidget(page);
  auto* articlesLayout = section(QStringLiteral("Relevante Artikel"), articles_);
  noArticles_ = plainLabel(QStringLiteral("Keine"), TextStyle::callout, articles_);
  makeSecondary(noArticles_);
  articleList_ = new ArticleListView(articles_);
  articleList_->setAccessibleName(QStringLiteral("Relevante Artikel"));
  // Same wrapping as for the earlier sessions, but the record here pairs an article with its
  // account; the spoken text needs just the article.
  articleList_->setModel(new AccessibleRows(
      model_.ctxKbModel(),
      [](const QModelIndex& index) {
        return relatedArticleRowText(
            index.data(model::SessionModel::ListModel<model::AccountArticle>::RecordRole)
                .value<model::AccountArticle>()
                .article);
      },
      articleList_));
  articleList_->setItemDelegate(new RelatedArticleDelegate(articleList_));
  fitToRows(articleList_);
  articlesLayout->addWidget(noArticles_);
  articlesLayout->addWidget(articleList_);

  for (QWidget* part : {customer, earlier, assistant_, articles_}) pageLayout->addWidget(part);
  // Takes up the spare height, so the sections stay together at the top of a tall window.
  pageLayout->addStretch(1);
  scroll->setWidget(page);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(divider);
  layout->addWidget(scroll, 1);

  connect(done_, &QPushButton::clicked, this, &QDialog::close);
  // However it closes, the agent goes on in the composer, the suggestion possibly in it. Set
  // while the window is still inactive, the focus lands there when the window is active again.
  connect(this, &QDialog::finished, this, [this] {
    // The composer can be gone or hidden by the time the panel finishes; then the focus is left
    // alone.
    if (composer_ && composer_->isVisible()) composer_->setFocus(Qt::OtherFocusReason);
  });
  connect(history_, &ArticleListView::chosen, this, [this](const QModelIndex& index) {
    // The record is copied out of the index before the panel closes and the model changes, since
    // either could leave the index stale.
    const auto session =
        index.data(model::SessionModel::ListModel<bindings::FfiSession>::RecordRole)
            .value<bindings::FfiSession>();
    // Earlier sessions are not in the session list: they open on the conversation's account.
    const QString account = accountKey_;
    // Closed before the other session opens, so the change of selection meets a panel that is
    // already closed. Deletion on close is deferred to the event loop, so model_ can still be used
    // on the next line.
    close();
    model_.open(account, session);
  });
  connect(articleList_, &ArticleListView::chosen, this, [this](const QModelIndex& index) {
    const auto row = index.data(model::SessionModel::ListModel<model::AccountArticle>::RecordRole)
                         .value<model::AccountArticle>();
    // Uses the account stored with the row, not the conversation's. The panel stays open, and the
    // article dialog appears through the change of kbSelected.
    model_.openKb(row.accountKey, row.article);
  });
  connect(suggest_, &QPushButton::clicked, this, &ContextPanel::suggest);
  // Needs no receiver, unlike suggest(): progress and result come back through aiBusyChanged and
  // aiSummaryChanged.
  connect(summarize_, &QPushButton::clicked, &model_, &model::SessionModel::aiSummarize);

  connect(&model_, &model::SessionModel::selectedChanged, this, &ContextPanel::followConversation);
  connect(&model_, &model::SessionModel::meChanged, this, &ContextPanel::refreshSections);
  connect(&model_, &model::SessionModel::ctxHistoryChanged, this, &ContextPanel::refreshLists);
  connect(&model_, &model::SessionModel::ctxKbChanged, this, &ContextPanel::refreshLists);
  connect(&model_, &model::SessionModel::aiBusyChanged, this, &ContextPanel::refreshAssistant);
  connect(&model_, &model::SessionModel::aiSummaryChanged, this, &ContextPanel::refreshAssistant);
  // The signals above report later changes only, so the present state is read once here.
  refreshCustomer();
  refreshSections();
  refreshLists();
  refreshAssistant();
}

void ContextPanel::refreshCustomer() {
  const auto& session = model_.selected();
  // A dash stands in for the name when no conversation is selected.
  name_->setText(session ? session->displayName : QStringLiteral("—"));
  // Present but empty values still show their icon.
  const bool email = session && session->customerEmail;
  const bool phone = session && session->customerPhone;
  email_->setText(email ? *session->customerEmail : QString());
  phone_->setText(phone ? *session->customerPhone : QString());
  // Hides the whole row, icon included, when the value is absent.
  emailRow_->setVisible(email);
  phoneRow_->setVisible(phone);
}

void ContextPanel::refreshSections() {
  // Until the agent's own record is known, both sections stay hidden. After that each follows its
  // own permission: with chat but without kbView, the assistant shows and the articles do not.
  const auto me = model_.me();
  assistant_->setVisible(me && me->permissions.chat);
  articles_->setVisible(me && me->permissions.kbView);
}

void ContextPanel::refreshLists() {
  // List and "Keine" take turns: exactly one of the two is visible in each section.
  const bool noHistory = model_.ctxHistory().isEmpty();
  noHistory_->setVisible(noHistory);
  history_->setVisible(!noHistory);
  const bool noArticles = model_.ctxKb().isEmpty();
  noArticles_->setVisible(noArticles);
  articleList_->setVisible(!noArticles);
}

void ContextPanel::refreshAssistant() {
  // Suggestion and summary share one busy flag, so a running request of either kind disables both
  // buttons.
  const bool busy = model_.aiBusy();
  suggest_->setEnabled(!busy);
  summarize_->setEnabled(!busy);
  busy_->setVisible(busy);
  const auto& summary = model_.aiSummary();
  // Depends on whether a summary exists, not on its text: one that is present but empty still
  // shows the box.
  summaryBox_->setVisible(summary.has_value());
  summary_->setText(summary.value_or(QString()));
}

void ContextPanel::followConversation() {
  const auto& session = model_.selected();
  // Also reached when the selected session changes in place. With the same id and account the
  // panel stays open and just reloads the customer's details; a missing selection or any
  // difference closes it.
  if (!session || session->id != sessionId_ || model_.selectedAccountKey() != accountKey_) {
    close();
    return;
  }
  refreshCustomer();
}

void ContextPanel::suggest() {
  // The composer outlives the panel: a suggestion that arrives after "Fertig" still lands.
  QObject* receiver = composer_ ? static_cast<QObject*>(composer_.data()) : this;
  // Either one can be destroyed before the answer arrives, so the callback holds guarded pointers
  // instead of this and checks them separately.
  QPointer<ContextPanel> panel(this);
  QPointer<QPlainTextEdit> composer = composer_;
  model_.aiSuggest(receiver, [panel, composer](const QString& suggestion) {
    // The text goes in before the panel closes, since closing moves the focus to the composer. If
    // the panel is already gone, the suggestion is still inserted.
    if (composer) replaceText(composer, suggestion);
    if (panel) panel->close();
  });
}

}  // namespace varnel::app::views
