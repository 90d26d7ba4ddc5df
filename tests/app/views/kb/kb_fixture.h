// Two signed-in fake accounts whose knowledge bases share article ids, a window with its article
// presenter, and helpers to click rows and wait.
#pragma once

#include <QListView>
#include <QTest>
#include <memory>

#include "model/session_rig.h"
#include "view_test_support.h"
#include "views/kb/article_dialog.h"
#include "views/kb/article_presenter.h"

namespace varnel::testing {

inline const SessionRig::Account kAnnaKb{QStringLiteral("https://a.example"), 1, "Alpha"};
inline const SessionRig::Account kBeaKb{QStringLiteral("https://b.example"), 1, "Beta"};

// Builds a public article; fields not set here keep their zero or empty values. Without `content`
// the article has no body, which differs from an empty one.
inline app::bindings::FfiKbArticle article(int64_t id, const QString& title,
                                           QList<QString> tags = {},
                                           std::optional<QString> content = std::nullopt) {
  app::bindings::FfiKbArticle a{};
  a.id = id;
  a.title = title;
  a.tags = std::move(tags);
  a.content = std::move(content);
  a.visibility = QStringLiteral("public");
  return a;
}

// The count is read before the list is moved: braces evaluate from left to right, so a size()
// after the move would see an emptied list.
inline app::bindings::FfiKbList page(QList<app::bindings::FfiKbArticle> articles) {
  const auto n = int64_t(articles.size());
  return {std::move(articles), n, 1, 50, 1};
}

struct KbRig : SessionRig {
  KbRig() : SessionRig({kAnnaKb, kBeaKb}) {
    signInAll();
    window = std::make_unique<QWidget>();
    window->resize(900, 640);
    presenter = new app::views::ArticlePresenter(*model, window.get());
  }
  // Takes the window down in the destructor body, while the base's model, which the presenter was
  // given by reference, still exists.
  ~KbRig() { window.reset(); }

  app::views::ArticleDialog* dialog() const { return presenter->dialog(); }
  // Clicks `row` of `list` in its middle.
  static void clickRow(QListView* list, int row) {
    // The rectangle is in viewport coordinates, so the click goes to the viewport; the row must be
    // scrolled into view.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  }

  std::unique_ptr<QWidget> window;
  app::views::ArticlePresenter* presenter;
};

}  // namespace varnel::testing
