/*
 * Turns client operations into recorded, scriptable steps. Most operations format their arguments
 * as strings and go through enter, which logs and counts the call, waits while the method is held
 * and then runs the handler programmed for it. Where a result is due, respond converts the
 * handler's std::any to the result type. The base URL and token accessors skip that path and only
 * touch their fields under the lock. One mutex guards the state, and one condition variable serves
 * both tests waiting for a call and calls waiting for their release.
 */
#include "fakes/fake_client.h"

#include <chrono>

namespace varnel::testing {

using namespace app::bindings;

namespace {

QString text(int64_t value) {
  return QString::number(value);
}
// An unset value is logged as "-", so it looks the same as a value that is itself "-"; an empty
// string stays empty.
QString text(const std::optional<QString>& value) {
  return value.value_or(QStringLiteral("-"));
}

}  // namespace

FakeClient::FakeClient(QString baseUrl, std::optional<QString> token)
    : baseUrl_(std::move(baseUrl)), token_(std::move(token)) {}

// Replaces an earlier handler of the same method. A call looks up its handler only after its hold
// has ended, so one set while the call is held still answers it.
void FakeClient::on(const QString& method, Handler handler) {
  std::lock_guard guard(lock_);
  handlers_[method] = std::move(handler);
}

// The error leaves through enter after the call was logged and counted, so a failed call still
// shows in calls and callCount.
void FakeClient::fail(const QString& method, FfiApiError error) {
  // The return type must be spelled out: a lambda that only throws would be deduced as void and
  // would not convert to Handler.
  on(method, [error]() -> std::any { throw error; });
}

// Holds are a set, not a count, so one release ends any number of holds. A call that is already
// past the wait in enter runs on.
void FakeClient::hold(const QString& method) {
  std::lock_guard guard(lock_);
  held_.insert(method);
}

void FakeClient::release(const QString& method) {
  {
    std::lock_guard guard(lock_);
    held_.erase(method);
  }
  // Held calls of several methods and waitForCall share this condition variable. Waking just one
  // thread could pick a waiter whose condition is still false and leave the released call asleep.
  wake_.notify_all();
}

// Counts from the client's creation, not from this wait: after two earlier calls, a count of 2
// returns at once and 3 waits for one more. A call counts on entry, so true does not mean that its
// handler has run. Returns false on timeout.
bool FakeClient::waitForCall(const QString& method, int count, int timeoutMs) const {
  std::unique_lock guard(lock_);
  return wake_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    const auto it = entered_.find(method);
    return it != entered_.end() && it->second >= count;
  });
}

QStringList FakeClient::calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

// Matches the bare name whatever the arguments were, and includes calls that are still held or
// that threw.
int FakeClient::callCount(const QString& method) const {
  std::lock_guard guard(lock_);
  const auto it = entered_.find(method);
  return it == entered_.end() ? 0 : it->second;
}

// The lock covers the bookkeeping and the handler lookup but not the handler itself, so a handler
// may use this client again without deadlock and a slow one does not block other calls.
std::any FakeClient::enter(const QString& method, const QStringList& args) {
  Handler handler;
  {
    std::unique_lock guard(lock_);
    // kbVote(7, true) is logged as "kbVote(7, true)", and me() as plain "me".
    calls_.append(args.isEmpty() ? method : method + '(' + args.join(QStringLiteral(", ")) + ')');
    ++entered_[method];
    // Must come before the wait below, or waitForCall would not learn of a call that is being
    // held.
    wake_.notify_all();
    // Waiting gives up the lock, which lets release and other calls in. The condition is checked
    // again after each wake, since wakes for other methods arrive here too. There is no timeout: a
    // hold that is never released blocks the calling thread for good.
    wake_.wait(guard, [&] { return held_.count(method) == 0; });
    const auto it = handlers_.find(method);
    if (it != handlers_.end()) handler = it->second;
  }
  // With no handler the empty value makes respond return a value-initialised result.
  return handler ? handler() : std::any();
}

FfiAiResult FakeClient::aiSuggest(int64_t sessionId) {
  return respond<FfiAiResult>("aiSuggest", {text(sessionId)});
}
FfiAiResult FakeClient::aiSummarize(int64_t sessionId) {
  return respond<FfiAiResult>("aiSummarize", {text(sessionId)});
}
void FakeClient::assignToMe(int64_t sessionId) {
  enter("assignToMe", {text(sessionId)});
}
FfiAuth FakeClient::authLogin(const QString& username, const QString&, const QString& deviceName,
                              const QString& platform, const std::optional<QString>& totpCode,
                              const std::optional<QString>& approvalClient) {
  // The password is never logged, not even here.
  return respond<FfiAuth>("authLogin",
                          {username, deviceName, platform, text(totpCode), text(approvalClient)});
}
void FakeClient::authRevoke(int64_t tokenId) {
  enter("authRevoke", {text(tokenId)});
}
QList<FfiAgentTokenInfo> FakeClient::authTokens() {
  return respond<QList<FfiAgentTokenInfo>>("authTokens");
}
// Does not pass through enter, so it is not logged and cannot be held or programmed.
QString FakeClient::baseUrl() {
  std::lock_guard guard(lock_);
  return baseUrl_;
}
void FakeClient::closeSession(int64_t sessionId) {
  enter("closeSession", {text(sessionId)});
}
FfiCustomerHistory FakeClient::customerHistory(int64_t sessionId) {
  return respond<FfiCustomerHistory>("customerHistory", {text(sessionId)});
}
void FakeClient::deleteCanned(int64_t id) {
  enter("deleteCanned", {text(id)});
}
void FakeClient::deleteDepartment(int64_t id) {
  enter("deleteDepartment", {text(id)});
}
FfiGetSession FakeClient::getSession(int64_t sessionId) {
  return respond<FfiGetSession>("getSession", {text(sessionId)});
}
QList<FfiKbArticle> FakeClient::kbArticles(int64_t sessionId) {
  return respond<QList<FfiKbArticle>>("kbArticles", {text(sessionId)});
}
QList<FfiKbCategory> FakeClient::kbCategories() {
  return respond<QList<FfiKbCategory>>("kbCategories");
}
FfiKbArticle FakeClient::kbGet(int64_t id) {
  return respond<FfiKbArticle>("kbGet", {text(id)});
}
void FakeClient::kbIncrementViews(int64_t id) {
  enter("kbIncrementViews", {text(id)});
}
FfiKbList FakeClient::kbList(int64_t page, int64_t perPage, int64_t categoryId,
                             const QString& status, const QString& search) {
  return respond<FfiKbList>("kbList",
                            {text(page), text(perPage), text(categoryId), status, search});
}
QList<FfiKbArticle> FakeClient::kbSearch(const QString& q, int64_t limit) {
  return respond<QList<FfiKbArticle>>("kbSearch", {q, text(limit)});
}
void FakeClient::kbVote(int64_t id, bool helpful) {
  enter("kbVote", {text(id), helpful ? QStringLiteral("true") : QStringLiteral("false")});
}
QList<FfiAgentUser> FakeClient::listAgents() {
  return respond<QList<FfiAgentUser>>("listAgents");
}
QList<FfiCannedResponse> FakeClient::listCanned() {
  return respond<QList<FfiCannedResponse>>("listCanned");
}
FfiDepartmentMembers FakeClient::listDepartmentMembers(int64_t id) {
  return respond<FfiDepartmentMembers>("listDepartmentMembers", {text(id)});
}
QList<FfiDepartment> FakeClient::listDepartments() {
  return respond<QList<FfiDepartment>>("listDepartments");
}
// Only records the call; token_ keeps its value until setToken changes it.
void FakeClient::logout() {
  enter("logout", {});
}
FfiMe FakeClient::me() {
  return respond<FfiMe>("me");
}
// The handler does not see afterId, so the programmed list comes back unfiltered.
QList<FfiMessage> FakeClient::pollMessages(int64_t sessionId, int64_t afterId) {
  return respond<QList<FfiMessage>>("pollMessages", {text(sessionId), text(afterId)});
}
void FakeClient::pushBadgeReset() {
  enter("pushBadgeReset", {});
}
FfiPushConfig FakeClient::pushConfig() {
  return respond<FfiPushConfig>("pushConfig");
}
void FakeClient::pushRegister(const QString& pushToken, const QString& platform,
                              const std::optional<QString>& deviceName,
                              const std::optional<QString>& pushEnv) {
  enter("pushRegister", {pushToken, platform, text(deviceName), text(pushEnv)});
}
void FakeClient::pushUnregister(const QString& pushToken) {
  enter("pushUnregister", {pushToken});
}
void FakeClient::pushUpdate(const QString& oldPushToken, const QString& newPushToken,
                            const QString& platform) {
  enter("pushUpdate", {oldPushToken, newPushToken, platform});
}
QString FakeClient::saveAttachment(const QString& fileUrl, const std::optional<QString>& fileName,
                                   std::optional<int64_t> expectedSize, const QString& dir) {
  // The result is the handler's string, and no file is written here. With name and size unset the
  // entry reads "saveAttachment(url, -, -, dir)".
  return respond<QString>(
      "saveAttachment",
      {fileUrl, text(fileName), expectedSize ? text(*expectedSize) : QStringLiteral("-"), dir});
}
int64_t FakeClient::saveCanned(int64_t id, const QString& shortcut, const QString& title,
                               const QString& body, const QString& category) {
  return respond<int64_t>("saveCanned", {text(id), shortcut, title, body, category});
}
int64_t FakeClient::saveDepartment(int64_t id, const QString& name, const QString& description,
                                   bool isActive, int64_t sortOrder, bool autoAssign) {
  // Flags are logged as 1 and 0 here, but as true and false in kbVote; expected log strings have
  // to follow suit.
  return respond<int64_t>("saveDepartment", {text(id), name, description, isActive ? "1" : "0",
                                             text(sortOrder), autoAssign ? "1" : "0"});
}
void FakeClient::saveDepartmentMembers(int64_t id, const QList<int64_t>& userIds) {
  QStringList ids;
  for (int64_t userId : userIds) ids.append(text(userId));
  // The ids are joined by spaces to form a single argument: department 2 with users 4 and 5 gives
  // "saveDepartmentMembers(2, 4 5)", and no users gives "saveDepartmentMembers(2, )".
  enter("saveDepartmentMembers", {text(id), ids.join(' ')});
}
FfiMessage FakeClient::sendAgentMessage(int64_t sessionId, const QString& body,
                                        const QString& messageType) {
  return respond<FfiMessage>("sendAgentMessage", {text(sessionId), body, messageType});
}
FfiSessionList FakeClient::sessionList(const QString& listType, int64_t departmentId) {
  return respond<FfiSessionList>("sessionList", {listType, text(departmentId)});
}
void FakeClient::setToken(const std::optional<QString>& token) {
  std::lock_guard guard(lock_);
  token_ = token;
}
FfiStats FakeClient::statsAll() {
  return respond<FfiStats>("statsAll");
}
QString FakeClient::statusGet() {
  return respond<QString>("statusGet");
}
void FakeClient::statusSet(const QString& status) {
  enter("statusSet", {status});
}
FfiTheme FakeClient::theme() {
  return respond<FfiTheme>("theme");
}
std::optional<QString> FakeClient::token() {
  std::lock_guard guard(lock_);
  return token_;
}
void FakeClient::transfer(int64_t sessionId, int64_t agentId) {
  enter("transfer", {text(sessionId), text(agentId)});
}
FfiMessage FakeClient::uploadAttachment(int64_t sessionId, const QByteArray& fileData,
                                        const QString& filename) {
  // Logs the size in place of the content: three bytes for session 7 give "uploadAttachment(7, 3,
  // a.png)".
  return respond<FfiMessage>("uploadAttachment",
                             {text(sessionId), text(int64_t(fileData.size())), filename});
}

}  // namespace varnel::testing
