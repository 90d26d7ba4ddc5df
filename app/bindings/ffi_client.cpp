/*
 * Carries out the operations of a server client by calling entries of the core library. Most
 * operations take the same path: call checks the entry, has a fresh reference cloned for it,
 * passes the arguments and returns a raw answer, which the matching converter lifts into a record,
 * list or string. Errors the core declares leave as FfiApiError through the handler that call
 * installs. The constructors, clonePointer, baseUrl, setToken and token run inside orFatal instead
 * and end the process on failure. The brief session list shares its entry with the full one and
 * differs in how the answer is read.
 */
#include "bindings/ffi_client.h"

#include <limits>

#include "bindings/errors.h"
#include "bindings/object_call.h"
#include "bindings/record_converters.h"

namespace varnel::app::bindings {

namespace {

// What a list row shows of a session.
using SessionRowFields = FfiPartialConverter<FfiSession, &FfiSession::id, &FfiSession::displayName,
                                             &FfiSession::status, &FfiSession::lastMessage,
                                             &FfiSession::lastMessageAt, &FfiSession::unreadCount>;

// A session list whose sessions are read as SessionRowFields.
struct BriefSessionList {
  // Stands in for the usual reader of FfiSessionList when sessionListBrief lifts its answer. It
  // walks the same fields in the same order as the record declares them, and only the sessions are
  // treated differently.
  static FfiSessionList read(ByteReader& reader) {
    FfiSessionList list{};
    // fields() gives references into list, so each assignment lands in the record. The comma fold
    // runs from left to right, which matters because every read moves the reader on: another order
    // would take one field's bytes for another's.
    std::apply([&](auto&... field) { (readField(reader, field), ...); }, list.fields());
    return list;
  }
  // Being no template, this overload wins over the one below for the list of sessions.
  static void readField(ByteReader& reader, QList<FfiSession>& sessions) {
    // Each session of the list is read through SessionRowFields in place of its full converter.
    sessions = FfiConverter<QList<FfiSession>>::read<SessionRowFields>(reader);
  }
  // Takes the remaining fields of the record, each with its ordinary converter.
  template <typename F>
  static void readField(ByteReader& reader, F& field) {
    field = FfiConverter<F>::read(reader);
  }
};

}  // namespace

// The fallback for substitutes: it fetches the full list and then strips it, so implementing
// sessionList is enough. FfiClient overrides it to avoid building the unwanted fields in the first
// place. Both ways use SessionRowFields, so a field added there appears in both.
FfiSessionList FfiClientProtocol::sessionListBrief(const QString& listType, int64_t departmentId) {
  FfiSessionList list = sessionList(listType, departmentId);
  // The reference is needed: keepOnly changes the session inside the list, not a copy.
  for (FfiSession& session : list.sessions) SessionRowFields::keepOnly(session);
  return list;
}

// Adopts the reference as it is, without a clone; from here on the destructor is responsible for
// it. The library is kept by address and is needed again at destruction, so it must live longer
// than the wrapper.
FfiClient::FfiClient(UnsafeFromRawPointer, VarnelFfiClient* pointer, CoreLibrary& library)
    : library_(&library), pointer_(pointer) {}

// Leaves library_ null as well, so the operations below, which dereference it, are not usable on
// such an object unless overridden.
FfiClient::FfiClient(NoPointer) : library_(nullptr), pointer_(nullptr) {}

FfiClient::FfiClient(const QString& baseUrl, CoreLibrary& library)
    : FfiClient(UnsafeFromRawPointer{}, orFatal([&] {
                  // Runs before the delegated constructor, so it has to use the library parameter;
                  // library_ holds nothing yet. There is no error handler, as a failure here is
                  // fatal.
                  return callFunction(
                      library, nullptr,
                      requireEntry(library.ops().ctor_fficlient_new, "FfiClient.new"), baseUrl);
                }),
                library) {}

// Obtains the reference first and then wraps it through the adopting constructor, so the new
// wrapper is its one owner.
std::shared_ptr<FfiClient> FfiClient::withToken(const QString& baseUrl, const QString& token,
                                                CoreLibrary& library) {
  VarnelFfiClient* pointer = orFatal([&] {
    return callFunction(
        library, nullptr,
        requireEntry(library.ops().ctor_fficlient_with_token, "FfiClient.with_token"), baseUrl,
        token);
  });
  return std::make_shared<FfiClient>(UnsafeFromRawPointer{}, pointer, library);
}

FfiClient::~FfiClient() {
  // Without a core object there is nothing to free, and library_ may not be dereferenced.
  if (pointer_ == nullptr) return;
  // Destructors are noexcept by default, so an exception could not reach a caller anyway; orFatal
  // ends the process with a message path of its own.
  orFatal([&] {
    makeCoreCall(*library_, nullptr, [&](CallStatus* status) {
      requireEntry(library_->ops().free_fficlient, "FfiClient.free")(pointer_, status);
    });
  });
}

// Even for an operation that may throw, a failed clone does not reach the caller as an exception:
// orFatal sits inside this method, so the process ends here.
VarnelFfiClient* FfiClient::clonePointer() {
  return orFatal([&] {
    return makeCoreCall(*library_, nullptr, [&](CallStatus* status) {
      return requireEntry(library_->ops().clone_fficlient, "FfiClient.clone")(pointer_, status);
    });
  });
}

// The return type is deduced, so this definition has to stay above the operations that use it. The
// result is the entry's raw value; lifting it is left to each operation.
template <typename Entry, typename... Args>
auto FfiClient::call(Entry entry, const char* name, const Args&... args) {
  // The entry is checked while the arguments are evaluated, before callMethod can ask for a clone.
  // The clone comes through the virtual clonePointer, so an override of it takes effect here.
  return callMethod(
      *library_, throwFfiApiError, requireEntry(entry, name), [this] { return clonePointer(); },
      args...);
}

// The pattern for operations with a record as answer: call and lift both stand outside orFatal, so
// a failure of either one travels to the caller as an exception.
FfiAiResult FfiClient::aiSuggest(int64_t sessionId) {
  return FfiConverter<FfiAiResult>::lift(
      *library_, call(library_->ops().fficlient_ai_suggest, "ai_suggest", sessionId));
}

FfiAiResult FfiClient::aiSummarize(int64_t sessionId) {
  return FfiConverter<FfiAiResult>::lift(
      *library_, call(library_->ops().fficlient_ai_summarize, "ai_summarize", sessionId));
}

void FfiClient::assignToMe(int64_t sessionId) {
  call(library_->ops().fficlient_assign_to_me, "assign_to_me", sessionId);
}

FfiAuth FfiClient::authLogin(const QString& username, const QString& password,
                             const QString& deviceName, const QString& platform,
                             const std::optional<QString>& totpCode,
                             const std::optional<QString>& approvalClient) {
  return FfiConverter<FfiAuth>::lift(
      *library_, call(library_->ops().fficlient_auth_login, "auth_login", username, password,
                      deviceName, platform, totpCode, approvalClient));
}

void FfiClient::authRevoke(int64_t tokenId) {
  call(library_->ops().fficlient_auth_revoke, "auth_revoke", tokenId);
}

QList<FfiAgentTokenInfo> FfiClient::authTokens() {
  return FfiConverter<QList<FfiAgentTokenInfo>>::lift(
      *library_, call(library_->ops().fficlient_auth_tokens, "auth_tokens"));
}

// Does not use call, which would install the FfiApiError handler; this operation declares no
// error. The lift stays inside orFatal too, so an unreadable answer is as fatal as a failed call.
QString FfiClient::baseUrl() {
  return orFatal([&] {
    const ByteBuffer raw =
        callMethod(*library_, nullptr, requireEntry(library_->ops().fficlient_base_url, "base_url"),
                   [this] { return clonePointer(); });
    return FfiConverterString::lift(*library_, raw);
  });
}

void FfiClient::closeSession(int64_t sessionId) {
  call(library_->ops().fficlient_close_session, "close_session", sessionId);
}

FfiCustomerHistory FfiClient::customerHistory(int64_t sessionId) {
  return FfiConverter<FfiCustomerHistory>::lift(
      *library_, call(library_->ops().fficlient_customer_history, "customer_history", sessionId));
}

void FfiClient::deleteCanned(int64_t id) {
  call(library_->ops().fficlient_delete_canned, "delete_canned", id);
}

void FfiClient::deleteDepartment(int64_t id) {
  call(library_->ops().fficlient_delete_department, "delete_department", id);
}

FfiGetSession FfiClient::getSession(int64_t sessionId) {
  return FfiConverter<FfiGetSession>::lift(
      *library_, call(library_->ops().fficlient_get_session, "get_session", sessionId));
}

QList<FfiKbArticle> FfiClient::kbArticles(int64_t sessionId) {
  return FfiConverter<QList<FfiKbArticle>>::lift(
      *library_, call(library_->ops().fficlient_kb_articles, "kb_articles", sessionId));
}

QList<FfiKbCategory> FfiClient::kbCategories() {
  return FfiConverter<QList<FfiKbCategory>>::lift(
      *library_, call(library_->ops().fficlient_kb_categories, "kb_categories"));
}

FfiKbArticle FfiClient::kbGet(int64_t id) {
  return FfiConverter<FfiKbArticle>::lift(*library_,
                                          call(library_->ops().fficlient_kb_get, "kb_get", id));
}

void FfiClient::kbIncrementViews(int64_t id) {
  call(library_->ops().fficlient_kb_increment_views, "kb_increment_views", id);
}

// page, perPage and categoryId are all int64_t, so the compiler would not notice a swap; they must
// be passed in the order the entry takes them.
FfiKbList FfiClient::kbList(int64_t page, int64_t perPage, int64_t categoryId,
                            const QString& status, const QString& search) {
  return FfiConverter<FfiKbList>::lift(*library_, call(library_->ops().fficlient_kb_list, "kb_list",
                                                       page, perPage, categoryId, status, search));
}

QList<FfiKbArticle> FfiClient::kbSearch(const QString& q, int64_t limit) {
  return FfiConverter<QList<FfiKbArticle>>::lift(
      *library_, call(library_->ops().fficlient_kb_search, "kb_search", q, limit));
}

void FfiClient::kbVote(int64_t id, bool helpful) {
  call(library_->ops().fficlient_kb_vote, "kb_vote", id, helpful);
}

QList<FfiAgentUser> FfiClient::listAgents() {
  return FfiConverter<QList<FfiAgentUser>>::lift(
      *library_, call(library_->ops().fficlient_list_agents, "list_agents"));
}

QList<FfiCannedResponse> FfiClient::listCanned() {
  return FfiConverter<QList<FfiCannedResponse>>::lift(
      *library_, call(library_->ops().fficlient_list_canned, "list_canned"));
}

FfiDepartmentMembers FfiClient::listDepartmentMembers(int64_t id) {
  return FfiConverter<FfiDepartmentMembers>::lift(
      *library_,
      call(library_->ops().fficlient_list_department_members, "list_department_members", id));
}

QList<FfiDepartment> FfiClient::listDepartments() {
  return FfiConverter<QList<FfiDepartment>>::lift(
      *library_, call(library_->ops().fficlient_list_departments, "list_departments"));
}

void FfiClient::logout() {
  call(library_->ops().fficlient_logout, "logout");
}

FfiMe FfiClient::me() {
  return FfiConverter<FfiMe>::lift(*library_, call(library_->ops().fficlient_me, "me"));
}

// Both arguments are plain int64_t ids; the session comes first, then the message id to continue
// after.
QList<FfiMessage> FfiClient::pollMessages(int64_t sessionId, int64_t afterId) {
  return FfiConverter<QList<FfiMessage>>::lift(
      *library_,
      call(library_->ops().fficlient_poll_messages, "poll_messages", sessionId, afterId));
}

void FfiClient::pushBadgeReset() {
  call(library_->ops().fficlient_push_badge_reset, "push_badge_reset");
}

FfiPushConfig FfiClient::pushConfig() {
  return FfiConverter<FfiPushConfig>::lift(
      *library_, call(library_->ops().fficlient_push_config, "push_config"));
}

void FfiClient::pushRegister(const QString& pushToken, const QString& platform,
                             const std::optional<QString>& deviceName,
                             const std::optional<QString>& pushEnv) {
  call(library_->ops().fficlient_push_register, "push_register", pushToken, platform, deviceName,
       pushEnv);
}

void FfiClient::pushUnregister(const QString& pushToken) {
  call(library_->ops().fficlient_push_unregister, "push_unregister", pushToken);
}

// Two tokens of the same type stand side by side: the old one goes first, the new one second.
void FfiClient::pushUpdate(const QString& oldPushToken, const QString& newPushToken,
                           const QString& platform) {
  call(library_->ops().fficlient_push_update, "push_update", oldPushToken, newPushToken, platform);
}

QString FfiClient::saveAttachment(const QString& fileUrl, const std::optional<QString>& fileName,
                                  std::optional<int64_t> expectedSize, const QString& dir) {
  return FfiConverterString::lift(
      *library_, call(library_->ops().fficlient_save_attachment, "save_attachment", fileUrl,
                      fileName, expectedSize, dir));
}

int64_t FfiClient::saveCanned(int64_t id, const QString& shortcut, const QString& title,
                              const QString& body, const QString& category) {
  // The entry's int64_t is the result as it stands, without a converter.
  return call(library_->ops().fficlient_save_canned, "save_canned", id, shortcut, title, body,
              category);
}

// id and sortOrder share a type, as do isActive and autoAssign, so their order needs care when the
// signature changes.
int64_t FfiClient::saveDepartment(int64_t id, const QString& name, const QString& description,
                                  bool isActive, int64_t sortOrder, bool autoAssign) {
  return call(library_->ops().fficlient_save_department, "save_department", id, name, description,
              isActive, sortOrder, autoAssign);
}

void FfiClient::saveDepartmentMembers(int64_t id, const QList<int64_t>& userIds) {
  call(library_->ops().fficlient_save_department_members, "save_department_members", id, userIds);
}

FfiMessage FfiClient::sendAgentMessage(int64_t sessionId, const QString& body,
                                       const QString& messageType) {
  return FfiConverter<FfiMessage>::lift(
      *library_, call(library_->ops().fficlient_send_agent_message, "send_agent_message", sessionId,
                      body, messageType));
}

FfiSessionList FfiClient::sessionList(const QString& listType, int64_t departmentId) {
  return FfiConverter<FfiSessionList>::lift(
      *library_,
      call(library_->ops().fficlient_session_list, "session_list", listType, departmentId));
}

// Calls the very entry sessionList uses, with the same arguments, so the core does the same work
// and gives the same answer. The saving lies in the lift, which BriefSessionList steers past the
// fields a row does not show.
FfiSessionList FfiClient::sessionListBrief(const QString& listType, int64_t departmentId) {
  return FfiConverter<FfiSessionList>::lift<BriefSessionList>(
      *library_,
      call(library_->ops().fficlient_session_list, "session_list", listType, departmentId));
}

void FfiClient::setToken(const std::optional<QString>& token) {
  // Like baseUrl, this passes no error handler and leaves no exception to catch. An absent token
  // is handed on as such, not turned into an empty text.
  orFatal([&] {
    callMethod(
        *library_, nullptr, requireEntry(library_->ops().fficlient_set_token, "set_token"),
        [this] { return clonePointer(); }, token);
  });
}

FfiStats FfiClient::statsAll() {
  return FfiConverter<FfiStats>::lift(*library_,
                                      call(library_->ops().fficlient_stats_all, "stats_all"));
}

QString FfiClient::statusGet() {
  return FfiConverterString::lift(*library_,
                                  call(library_->ops().fficlient_status_get, "status_get"));
}

void FfiClient::statusSet(const QString& status) {
  call(library_->ops().fficlient_status_set, "status_set", status);
}

FfiTheme FfiClient::theme() {
  return FfiConverter<FfiTheme>::lift(*library_, call(library_->ops().fficlient_theme, "theme"));
}

// Follows baseUrl's fatal path, but lifts with the optional converter, so a client without a token
// gives nullopt.
std::optional<QString> FfiClient::token() {
  return orFatal([&] {
    const ByteBuffer raw =
        callMethod(*library_, nullptr, requireEntry(library_->ops().fficlient_token, "token"),
                   [this] { return clonePointer(); });
    return FfiConverterOptionString::lift(*library_, raw);
  });
}

void FfiClient::transfer(int64_t sessionId, int64_t agentId) {
  call(library_->ops().fficlient_transfer, "transfer", sessionId, agentId);
}

FfiMessage FfiClient::uploadAttachment(int64_t sessionId, const QByteArray& fileData,
                                       const QString& filename) {
  // The byte run crosses with an Int32 length in front, in a view of Int32 length.
  constexpr qsizetype kLargest = std::numeric_limits<int32_t>::max() - 4;
  // Checked before anything is lowered or cloned. The limit is 2147483647 - 4 = 2147483643: a file
  // of exactly that size fills the Int32 range together with its 4-byte length, and one byte more
  // is refused here.
  if (fileData.size() > kLargest) {
    // Uses the error type the core's own failures arrive as, so callers handle an oversized file
    // in the same catch. The message names the actual size and the limit.
    throw FfiApiError(
        FfiApiError::Kind::Server,
        QStringLiteral("Datei zu groß (%1 Bytes, max %2)").arg(fileData.size()).arg(kLargest));
  }
  return FfiConverter<FfiMessage>::lift(
      *library_, call(library_->ops().fficlient_upload_attachment, "upload_attachment", sessionId,
                      fileData, filename));
}

}  // namespace varnel::app::bindings
