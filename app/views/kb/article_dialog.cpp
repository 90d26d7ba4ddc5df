/*
 * Builds the article sheet once and then refills the same widgets whenever the model's selected
 * article or its voted ids change. Data flows one way: refresh() reads the model, while the
 * buttons just call the model and wait for its signals. Closing works the same way: reject()
 * clears the selection, and ArticlePresenter, on seeing it gone, really ends the dialog. Two small
 * event filters help with drawing, one clipping the body's corners and one fading disabled vote
 * buttons.
 */
#include "views/kb/article_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "model/session_model.h"
#include "views/common/colors.h"
#include "views/common/text_styles.h"
#include "views/kb/html_page.h"
#include "views/kb/html_view.h"
#include "views/kb/visibility_badge.h"

namespace varnel::app::views {
namespace {

constexpr int kCornerRadius = 8;

// Changes a copy of the label's palette, so its other colours stay as they were.
void makeSecondary(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colors::secondary(palette));
  label->setPalette(palette);
}

// Clips the body to a rounded rectangle, following its size.
class RoundedClip final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      // The widget already has its new size when Resize arrives, so rect() gives the size to clip
      // to. A mask left from the old size would cut off a body that has grown.
      auto* widget = static_cast<QWidget*>(watched);
      QPainterPath path;
      path.addRoundedRect(QRectF(widget->rect()), kCornerRadius, kCornerRadius);
      widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // False lets the event go on to the widget, which still has to lay itself out.
    return false;
  }
};

// Colour emoji ignore the palette's disabled text colour: a disabled button is drawn faded.
class FadeWhenDisabled final : public QObject {
 public:
  explicit FadeWhenDisabled(QWidget* button) : QObject(button), fade_(new QGraphicsOpacityEffect) {
    fade_->setOpacity(0.35);
    button->setGraphicsEffect(fade_);  // the button owns it
    // Sets the starting state; later changes arrive through the filter installed next.
    follow(button);
    button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // EnabledChange is sent after the switch, so isEnabled() in follow() already gives the new
    // state.
    if (event->type() == QEvent::EnabledChange) follow(static_cast<QWidget*>(watched));
    return false;
  }

 private:
  // The effect runs the opposite way to the button: on at 0.35 opacity while the button is
  // disabled, off while it is enabled, so that an enabled button is drawn at full strength.
  void follow(QWidget* button) { fade_->setEnabled(!button->isEnabled()); }

  QGraphicsOpacityEffect* fade_;
};

}  // namespace

ArticleDialog::ArticleDialog(model::SessionModel& model, QWidget* parent)
    : QDialog(parent),
      model_(model),
      title_(new QLabel(this)),
      done_(new QPushButton(QStringLiteral("Fertig"), this)),
      details_(new QWidget(this)),
      badge_(new VisibilityBadge(details_)),
      views_(new QLabel(details_)),
      body_(new HTMLView(details_)),
      yes_(new QPushButton(QStringLiteral("👍"), details_)),
      no_(new QPushButton(QStringLiteral("👎"), details_)),
      thanks_(new QLabel(QStringLiteral("Danke!"), details_)) {
  setWindowModality(Qt::WindowModal);
  setMinimumSize(520, 520);
  setWindowTitle(QStringLiteral("Artikel"));

  QFont titleFont = textFont(TextStyle::title);
  titleFont.setBold(true);
  title_->setFont(titleFont);
  // Plain text shows markup in a title as typed instead of rendering it.
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  done_->setAccessibleName(QStringLiteral("Fertig"));
  // Return presses this button. The vote buttons give up auto-default further down, or a focused
  // one would take Return over.
  done_->setDefault(true);
  done_->setAutoDefault(false);

  views_->setTextFormat(Qt::PlainText);
  views_->setFont(textFont(TextStyle::caption));
  makeSecondary(views_);
  body_->setMinimumHeight(320);
  body_->setFrameShape(QFrame::NoFrame);
  // The filter is a child of the body and goes with it. It is installed before the layout gives
  // the body a size, so that first resize already sets the mask.
  body_->installEventFilter(new RoundedClip(body_));
  body_->setImageFetcher([this](const QUrl& url, qint64 maxBytes, QObject* context,
                                std::function<void(std::optional<QByteArray>)> done) {
    model_.fetchArticleImage(url, uint64_t(maxBytes), context, std::move(done));
  });

  auto* question = new QLabel(QStringLiteral("War das hilfreich?"), details_);
  question->setFont(textFont(TextStyle::callout));
  yes_->setAccessibleName(QStringLiteral("Hilfreich"));
  no_->setAccessibleName(QStringLiteral("Nicht hilfreich"));
  for (QPushButton* button : {yes_, no_}) {
    button->setAutoDefault(false);
    // Not leaked: the constructor makes the button its parent.
    new FadeWhenDisabled(button);
  }
  thanks_->setFont(textFont(TextStyle::caption));
  makeSecondary(thanks_);

  auto* header = new QHBoxLayout;
  header->addWidget(title_, 1);
  header->addWidget(done_, 0, Qt::AlignTop);

  auto* info = new QHBoxLayout;
  info->setSpacing(8);
  info->addWidget(badge_);
  info->addWidget(views_);
  info->addStretch(1);

  auto* vote = new QHBoxLayout;
  vote->addWidget(question);
  vote->addWidget(yes_);
  vote->addWidget(no_);
  vote->addWidget(thanks_);
  vote->addStretch(1);

  auto* detailsLayout = new QVBoxLayout(details_);
  detailsLayout->setContentsMargins(0, 0, 0, 0);
  detailsLayout->setSpacing(10);
  detailsLayout->addLayout(info);
  detailsLayout->addWidget(body_, 1);
  detailsLayout->addLayout(vote);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(10);
  layout->addLayout(header);
  layout->addWidget(details_, 1);

  connect(done_, &QPushButton::clicked, this, &ArticleDialog::reject);
  // The article is looked up at the time of the click, because the open dialog can have moved on
  // to another one since it was built.
  connect(yes_, &QPushButton::clicked, this, [this] {
    if (const auto& article = model_.kbSelected()) model_.voteKb(article->id, true);
  });
  connect(no_, &QPushButton::clicked, this, [this] {
    if (const auto& article = model_.kbSelected()) model_.voteKb(article->id, false);
  });
  connect(&model_, &model::SessionModel::kbSelectedChanged, this, &ArticleDialog::refresh);
  connect(&model_, &model::SessionModel::kbVotedIdsChanged, this, &ArticleDialog::refresh);
  refresh();
}

void ArticleDialog::reject() {
  // Does not call QDialog::reject(), so the dialog stays visible until the cleared selection makes
  // ArticlePresenter call done().
  model_.closeArticle();
}

void ArticleDialog::refresh() {
  const auto& article = model_.kbSelected();
  title_->setText(article ? article->title : QString());
  details_->setVisible(article.has_value());
  // Without an article the title is emptied and everything below the header is hidden; the
  // remaining widgets keep their old values, unseen.
  if (!article) return;
  setWindowTitle(article->title);
  badge_->setVisibility(article->visibility);
  // Without grouping: QLocale would write 1.234.
  views_->setText(QString::number(article->viewsCount) + QStringLiteral(" Aufrufe"));
  body_->setFragment(articleBody(article->content));
  // The vote is looked up by account and article id together. Once it is recorded, both buttons
  // are disabled and the thanks appear, whichever way the vote went.
  const bool voted = model_.kbVoted(model_.articleAccountKey(), article->id);
  yes_->setEnabled(!voted);
  no_->setEnabled(!voted);
  thanks_->setVisible(voted);
}

}  // namespace varnel::app::views
