// A conversation view over a session model with fake clients: one or two signed-in accounts,
// a session open, a fake desktop, and helpers to type and to wait.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QUrl>
#include <memory>

#include "session_rig.h"
#include "view_test_support.h"
#include "views/conversation/composer_bar.h"
#include "views/conversation/composer_edit.h"
#include "views/conversation/conversation_drafts.h"
#include "views/conversation/conversation_view.h"
#include "views/conversation/desktop_seam.h"
#include "views/conversation/message_list_view.h"

namespace varnel::testing {

// Records what the conversation hands to the desktop.
struct FakeDesktop final : app::views::Desktop {
  FakeDesktop() { app::views::setDesktop(this); }
  ~FakeDesktop() override { app::views::setDesktop(nullptr); }
  void openFile(const QUrl& file, std::function<void()> failed) override {
    opened.append(file);
    if (!opens && failed) failed();
  }
  void showInFolder(const QUrl& file, std::function<void()> failed) override {
    shown.append(file);
    if (!shows && failed) failed();
  }
  QList<QUrl> opened;
  QList<QUrl> shown;
  bool opens = true;
  bool shows = true;
};

inline const SessionRig::Account kAnna{QStringLiteral("https://a.example"), 1, "Alpha"};
inline const SessionRig::Account kBea{QStringLiteral("https://b.example"), 1, "Beta"};

// anna (and bea) signed in; session 104 of anna open with `messages`; the view shown 900 × 600.
struct ConversationRig : SessionRig {
  explicit ConversationRig(QList<app::bindings::FfiMessage> messages = {},
                           const QString& status = QStringLiteral("active"))
      : SessionRig({kAnna, kBea}) {
    signInAll();
    openSession(kAnna, 104, messages, status);
    drafts = std::make_unique<app::views::ConversationDrafts>(*model);
    view = std::make_unique<app::views::ConversationView>(*model, *drafts);
    view->resize(900, 600);
    view->show();
    (void)QTest::qWaitForWindowExposed(view.get());
  }
  ~ConversationRig() { view.reset(); }

  // Opens `id` under `account` with these messages (the fake client answers the fetch).
  void openSession(const Account& account, int64_t id, QList<app::bindings::FfiMessage> messages,
                   const QString& status = QStringLiteral("active")) {
    auto s = session(id, std::nullopt, QStringLiteral("Kundin %1").arg(id), status);
    s.customerEmail = QStringLiteral("kundin%1@beispiel.de").arg(id);
    client(account)->answer("getSession", app::bindings::FfiGetSession{s, messages, false});
    model->open(account.key(), s);
    env.settle();
  }
  // Sets the account's permissions (none: no profile at all).
  void permissions(std::optional<std::pair<bool, bool>> chatAssign) {
    if (!chatAssign) {
      d().meByAccount.clear();
    } else {
      for (const auto& a : accounts) {
        auto me = profile(a.userId, a.label, chatAssign->second);
        me.permissions.chat = chatAssign->first;
        d().meByAccount.insert(a.key(), me);
      }
    }
    d().changed(&app::model::SessionModel::meByAccountChanged);
  }
  // Replaces the message list the way the model publishes it.
  void setMessages(QList<app::bindings::FfiMessage> messages) {
    d().setList(d().messages, std::move(messages), d().messagesModel,
                &app::model::SessionModel::messagesChanged);
  }
  // What anna's server answers when the picker reloads the canned responses.
  void setCanned(QList<app::bindings::FfiCannedResponse> list) {
    client(kAnna)->answer("listCanned", list);
  }

  app::views::ComposerBar* composer() const { return view->composer(); }
  app::views::ComposerEdit* edit() const { return view->composer()->edit(); }
  app::views::MessageListView* list() const { return view->messageList(); }

  // Types text into the composer; a line break is Shift+Return.
  void type(const QString& text) { typeText(edit(), text, Qt::ShiftModifier); }

  // As the shell keeps them: outliving the view.
  std::unique_ptr<app::views::ConversationDrafts> drafts;
  std::unique_ptr<app::views::ConversationView> view;
};

// Plain messages 1..n of session 104 from alternating senders.
inline QList<app::bindings::FfiMessage> chat(int n, int firstId = 1) {
  QList<app::bindings::FfiMessage> out;
  for (int i = 0; i < n; ++i) {
    auto m =
        message(firstId + i, 104, QStringLiteral("Nachricht %1 mit etwas Text").arg(firstId + i));
    if (i % 2) {
      m.senderType = QStringLiteral("customer");
      m.senderName = QStringLiteral("Kundin");
    }
    m.createdAt = QStringLiteral("2026-12-16T14:05:00+01:00");
    out.append(m);
  }
  return out;
}

// A customer's file message `id` of session 104: `name`, 1500 bytes, at "/files/<id>".
inline app::bindings::FfiMessage attachmentMessage(int64_t id, const QString& name) {
  auto m = message(id, 104, QStringLiteral("Anhang"));
  m.senderType = QStringLiteral("customer");
  m.messageType = QStringLiteral("file");
  m.attachmentUrl = QStringLiteral("/files/%1").arg(id);
  m.attachmentName = name;
  m.attachmentSize = 1500;
  return m;
}

}  // namespace varnel::testing
