// A server client for tests: programmable answers, held calls and a call log; thread-safe.
#pragma once

#include <QString>
#include <QStringList>
#include <any>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "bindings/errors.h"
#include "bindings/ffi_client.h"

namespace varnel::testing {

// Stands in for a server connection: a test programs answers by operation name, lets the code
// under test call the operations, then reads the log. Handlers receive no arguments, so calls of
// one operation with different ids share one handler. To look at a call in flight, hold its
// method, start the call on another thread, wait with waitForCall and then release it. Made on the
// test's own thread, a held call would wait for a release that this thread can no longer give.
class FakeClient final : public app::bindings::FfiClientProtocol {
 public:
  using Handler = std::function<std::any()>;

  explicit FakeClient(QString baseUrl = {}, std::optional<QString> token = {});

  // The answer of every later call of `method` (the operation's name, e.g. "me"): the handler's
  // value (std::any of the operation's result type), or what it throws. Without a handler a call
  // yields a value-initialised result.
  void on(const QString& method, Handler handler);
  // T must be exactly the operation's result type, since std::any_cast does not convert:
  // answer("saveCanned", 5) stores an int and the call throws std::bad_any_cast, while int64_t(5)
  // works.
  template <typename T>
  void answer(const QString& method, T value) {
    // The value is captured by copy and copied again for each call, so callers cannot change each
    // other's answer.
    on(method, [value] { return std::any(value); });
  }
  void fail(const QString& method, app::bindings::FfiApiError error);

  // Calls of `method` block from now on until `release(method)`.
  void hold(const QString& method);
  // Lets all waiting calls of the method go on. A hold set right after it can catch them again,
  // because each call checks held_ anew once it wakes.
  void release(const QString& method);
  // Waits until `method` was entered at least `count` times in all.
  bool waitForCall(const QString& method, int count = 1, int timeoutMs = 5000) const;

  // Every call so far, as "method" or "method(arg, ...)", oldest first.
  QStringList calls() const;
  // Takes the name without arguments, unlike the entries of calls.
  int callCount(const QString& method) const;

  // Operations are logged under their own function names, except baseUrl, setToken and token,
  // which bypass the log. A misspelt name given to on or hold is accepted and simply matches no
  // call.
  app::bindings::FfiAiResult aiSuggest(int64_t sessionId) override;
  app::bindings::FfiAiResult aiSummarize(int64_t sessionId) override;
  // For operations without a result the handler's value is dropped, but what it throws still
  // reaches the caller.
  void assignToMe(int64_t sessionId) override;
  // The password is left out of the log entry; the other arguments appear in order.
  app::bindings::FfiAuth authLogin(const QString& username, const QString& password,
                                   const QString& deviceName, const QString& platform,
                                   const std::optional<QString>& totpCode,
                                   const std::optional<QString>& approvalClient) override;
  void authRevoke(int64_t tokenId) override;
  QList<app::bindings::FfiAgentTokenInfo> authTokens() override;
  QString baseUrl() override;
  void closeSession(int64_t sessionId) override;
  app::bindings::FfiCustomerHistory customerHistory(int64_t sessionId) override;
  void deleteCanned(int64_t id) override;
  void deleteDepartment(int64_t id) override;
  app::bindings::FfiGetSession getSession(int64_t sessionId) override;
  QList<app::bindings::FfiKbArticle> kbArticles(int64_t sessionId) override;
  QList<app::bindings::FfiKbCategory> kbCategories() override;
  app::bindings::FfiKbArticle kbGet(int64_t id) override;
  void kbIncrementViews(int64_t id) override;
  app::bindings::FfiKbList kbList(int64_t page, int64_t perPage, int64_t categoryId,
                                  const QString& status, const QString& search) override;
  QList<app::bindings::FfiKbArticle> kbSearch(const QString& q, int64_t limit) override;
  void kbVote(int64_t id, bool helpful) override;
  QList<app::bindings::FfiAgentUser> listAgents() override;
  QList<app::bindings::FfiCannedResponse> listCanned() override;
  app::bindings::FfiDepartmentMembers listDepartmentMembers(int64_t id) override;
  QList<app::bindings::FfiDepartment> listDepartments() override;
  void logout() override;
  app::bindings::FfiMe me() override;
  QList<app::bindings::FfiMessage> pollMessages(int64_t sessionId, int64_t afterId) override;
  void pushBadgeReset() override;
  app::bindings::FfiPushConfig pushConfig() override;
  void pushRegister(const QString& pushToken, const QString& platform,
                    const std::optional<QString>& deviceName,
                    const std::optional<QString>& pushEnv) override;
  void pushUnregister(const QString& pushToken) override;
  void pushUpdate(const QString& oldPushToken, const QString& newPushToken,
                  const QString& platform) override;
  QString saveAttachment(const QString& fileUrl, const std::optional<QString>& fileName,
                         std::optional<int64_t> expectedSize, const QString& dir) override;
  int64_t saveCanned(int64_t id, const QString& shortcut, const QString& title, const QString& body,
                     const QString& category) override;
  int64_t saveDepartment(int64_t id, const QString& name, const QString& description, bool isActive,
                         int64_t sortOrder, bool autoAssign) override;
  void saveDepartmentMembers(int64_t id, const QList<int64_t>& userIds) override;
  app::bindings::FfiMessage sendAgentMessage(int64_t sessionId, const QString& body,
                                             const QString& messageType) override;
  app::bindings::FfiSessionList sessionList(const QString& listType, int64_t departmentId) override;
  void setToken(const std::optional<QString>& token) override;
  app::bindings::FfiStats statsAll() override;
  QString statusGet() override;
  void statusSet(const QString& status) override;
  app::bindings::FfiTheme theme() override;
  std::optional<QString> token() override;
  void transfer(int64_t sessionId, int64_t agentId) override;
  app::bindings::FfiMessage uploadAttachment(int64_t sessionId, const QByteArray& fileData,
                                             const QString& filename) override;

 private:
  // Logs the call, waits while it is held, then runs its handler (which may throw).
  std::any enter(const QString& method, const QStringList& args);
  // Bridges the untyped handler and the typed operation. An empty value gives T{}, such as 0 for
  // int64_t or an empty list for QList; a value of another type throws std::bad_any_cast on the
  // calling thread.
  template <typename T>
  T respond(const QString& method, const QStringList& args = {}) {
    std::any value = enter(method, args);
    if (!value.has_value()) return T{};
    return std::any_cast<T>(value);
  }

  // Guards the fields below; mutable because const readers such as calls lock it too.
  mutable std::mutex lock_;
  // Signalled when a call enters and when a method is released, so waiters must check their own
  // condition.
  mutable std::condition_variable wake_;
  std::map<QString, Handler> handlers_;
  // A method blocks for as long as its name is in here.
  std::set<QString> held_;
  QStringList calls_;
  // Kept beside calls_ because log entries carry arguments and cannot be counted by name directly.
  // Both change under one lock in enter, so they agree whenever a reader looks.
  std::map<QString, int> entered_;
  QString baseUrl_;
  std::optional<QString> token_;
};

}  // namespace varnel::testing
