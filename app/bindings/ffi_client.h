// FfiClient: the server client of one account, a wrapper owning one reference to the core's
// object, and FfiClientProtocol, the interface callers may substitute.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bindings/core_library.h"
#include "bindings/records.h"

namespace varnel::app::bindings {

// Marks the wrapper constructor that makes a wrapper without a core object (for substitutes).
struct NoPointer {};
// Marks the wrapper constructor that takes over an existing core reference.
struct UnsafeFromRawPointer {};

// Every operation but baseUrl, token and setToken throws FfiApiError for a failure the core
// declares and BindingError for a broken contract; the others end the process on any failure.
class FfiClientProtocol {
 public:
  // Virtual so that a substitute held through this interface is destroyed completely.
  virtual ~FfiClientProtocol() = default;
  virtual FfiAiResult aiSuggest(int64_t sessionId) = 0;
  virtual FfiAiResult aiSummarize(int64_t sessionId) = 0;
  virtual void assignToMe(int64_t sessionId) = 0;
  // The two optionals keep a value that was not given apart from an empty text. The first four
  // texts share one type, so callers must mind their order.
  virtual FfiAuth authLogin(const QString& username, const QString& password,
                            const QString& deviceName, const QString& platform,
                            const std::optional<QString>& totpCode,
                            const std::optional<QString>& approvalClient) = 0;
  virtual void authRevoke(int64_t tokenId) = 0;
  virtual QList<FfiAgentTokenInfo> authTokens() = 0;
  // Unlike most operations here, it leaves callers nothing to catch, and a substitute should keep
  // to that.
  virtual QString baseUrl() = 0;
  virtual void closeSession(int64_t sessionId) = 0;
  virtual FfiCustomerHistory customerHistory(int64_t sessionId) = 0;
  virtual void deleteCanned(int64_t id) = 0;
  virtual void deleteDepartment(int64_t id) = 0;
  virtual FfiGetSession getSession(int64_t sessionId) = 0;
  virtual QList<FfiKbArticle> kbArticles(int64_t sessionId) = 0;
  virtual QList<FfiKbCategory> kbCategories() = 0;
  virtual FfiKbArticle kbGet(int64_t id) = 0;
  virtual void kbIncrementViews(int64_t id) = 0;
  // Three numbers of the same type come first: page, page size, category. A call with two of them
  // swapped still compiles.
  virtual FfiKbList kbList(int64_t page, int64_t perPage, int64_t categoryId, const QString& status,
                           const QString& search) = 0;
  virtual QList<FfiKbArticle> kbSearch(const QString& q, int64_t limit) = 0;
  virtual void kbVote(int64_t id, bool helpful) = 0;
  virtual QList<FfiAgentUser> listAgents() = 0;
  virtual QList<FfiCannedResponse> listCanned() = 0;
  virtual FfiDepartmentMembers listDepartmentMembers(int64_t id) = 0;
  virtual QList<FfiDepartment> listDepartments() = 0;
  virtual void logout() = 0;
  virtual FfiMe me() = 0;
  // The session comes first and the message id second; both are int64_t.
  virtual QList<FfiMessage> pollMessages(int64_t sessionId, int64_t afterId) = 0;
  virtual void pushBadgeReset() = 0;
  virtual FfiPushConfig pushConfig() = 0;
  virtual void pushRegister(const QString& pushToken, const QString& platform,
                            const std::optional<QString>& deviceName,
                            const std::optional<QString>& pushEnv) = 0;
  virtual void pushUnregister(const QString& pushToken) = 0;
  // The old token precedes the new one; the types do not tell them apart.
  virtual void pushUpdate(const QString& oldPushToken, const QString& newPushToken,
                          const QString& platform) = 0;
  // fileName and expectedSize may each be absent; an absent size is not the same as a size of 0.
  virtual QString saveAttachment(const QString& fileUrl, const std::optional<QString>& fileName,
                                 std::optional<int64_t> expectedSize, const QString& dir) = 0;
  virtual int64_t saveCanned(int64_t id, const QString& shortcut, const QString& title,
                             const QString& body, const QString& category) = 0;
  // The two flags are separated by sortOrder, and an int64_t converts silently to bool and back,
  // so a misplaced argument can go unnoticed.
  virtual int64_t saveDepartment(int64_t id, const QString& name, const QString& description,
                                 bool isActive, int64_t sortOrder, bool autoAssign) = 0;
  virtual void saveDepartmentMembers(int64_t id, const QList<int64_t>& userIds) = 0;
  virtual FfiMessage sendAgentMessage(int64_t sessionId, const QString& body,
                                      const QString& messageType) = 0;
  // The default sessionListBrief is built on this one, so a substitute that implements it gets
  // both.
  virtual FfiSessionList sessionList(const QString& listType, int64_t departmentId) = 0;
  // sessionList with only what a list row shows of each session: id, displayName, status,
  // lastMessage, lastMessageAt and unreadCount; the other fields are left empty (absent, 0).
  virtual FfiSessionList sessionListBrief(const QString& listType, int64_t departmentId);
  // nullopt means no token, which differs from a token with empty text.
  virtual void setToken(const std::optional<QString>& token) = 0;
  virtual FfiStats statsAll() = 0;
  virtual QString statusGet() = 0;
  virtual void statusSet(const QString& status) = 0;
  virtual FfiTheme theme() = 0;
  virtual std::optional<QString> token() = 0;
  virtual void transfer(int64_t sessionId, int64_t agentId) = 0;
  // FfiClient refuses more than 2147483643 bytes with an FfiApiError of kind Server before it
  // reaches the core; the interface itself sets no limit for substitutes.
  virtual FfiMessage uploadAttachment(int64_t sessionId, const QByteArray& fileData,
                                      const QString& filename) = 0;
};

// Shared as std::shared_ptr; the last holder's release frees the core reference.
class FfiClient : public FfiClientProtocol {
 public:
  // The wrapper becomes the owner of the reference passed in. Handing the same one to two wrappers
  // would free it twice; a second wrapper needs its own clone. The library is held by address and
  // must outlive the wrapper.
  FfiClient(UnsafeFromRawPointer, VarnelFfiClient* pointer,
            CoreLibrary& library = CoreLibrary::linked());
  // For classes derived from FfiClient that answer by themselves. They must override what their
  // callers use, including sessionListBrief: FfiClient's version goes straight to the core and not
  // through an overridden sessionList.
  explicit FfiClient(NoPointer);
  // A client without a bearer token.
  explicit FfiClient(const QString& baseUrl, CoreLibrary& library = CoreLibrary::linked());
  // Gives a client that has its token from the start, with no later setToken needed. A failure
  // ends the process, so the result is not null.
  static std::shared_ptr<FfiClient> withToken(const QString& baseUrl, const QString& token,
                                              CoreLibrary& library = CoreLibrary::linked());
  // Frees the wrapper's own reference through the library; does nothing when there is no core
  // object.
  ~FfiClient() override;
  // A copy would hold the same reference, and both destructors would free it. With copying deleted
  // there is no implicit move either, so a wrapper is passed around by pointer.
  FfiClient(const FfiClient&) = delete;
  FfiClient& operator=(const FfiClient&) = delete;

  // A new core reference for one call, which the called entry consumes.
  virtual VarnelFfiClient* clonePointer();

  // From here on the overrides go through call and may throw, except for baseUrl, setToken and
  // token, which handle their failures themselves.
  FfiAiResult aiSuggest(int64_t sessionId) override;
  FfiAiResult aiSummarize(int64_t sessionId) override;
  void assignToMe(int64_t sessionId) override;
  FfiAuth authLogin(const QString& username, const QString& password, const QString& deviceName,
                    const QString& platform, const std::optional<QString>& totpCode,
                    const std::optional<QString>& approvalClient) override;
  void authRevoke(int64_t tokenId) override;
  QList<FfiAgentTokenInfo> authTokens() override;
  // Asks the core on every call; the wrapper keeps no copy of the URL it was made with.
  QString baseUrl() override;
  void closeSession(int64_t sessionId) override;
  FfiCustomerHistory customerHistory(int64_t sessionId) override;
  void deleteCanned(int64_t id) override;
  void deleteDepartment(int64_t id) override;
  FfiGetSession getSession(int64_t sessionId) override;
  QList<FfiKbArticle> kbArticles(int64_t sessionId) override;
  QList<FfiKbCategory> kbCategories() override;
  FfiKbArticle kbGet(int64_t id) override;
  void kbIncrementViews(int64_t id) override;
  FfiKbList kbList(int64_t page, int64_t perPage, int64_t categoryId, const QString& status,
                   const QString& search) override;
  QList<FfiKbArticle> kbSearch(const QString& q, int64_t limit) override;
  void kbVote(int64_t id, bool helpful) override;
  QList<FfiAgentUser> listAgents() override;
  QList<FfiCannedResponse> listCanned() override;
  FfiDepartmentMembers listDepartmentMembers(int64_t id) override;
  QList<FfiDepartment> listDepartments() override;
  void logout() override;
  FfiMe me() override;
  QList<FfiMessage> pollMessages(int64_t sessionId, int64_t afterId) override;
  void pushBadgeReset() override;
  FfiPushConfig pushConfig() override;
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
  FfiMessage sendAgentMessage(int64_t sessionId, const QString& body,
                              const QString& messageType) override;
  // Builds every field of every session; for plain list rows the brief form below does less work.
  FfiSessionList sessionList(const QString& listType, int64_t departmentId) override;
  // The other fields are passed over where the answer lies, never built.
  FfiSessionList sessionListBrief(const QString& listType, int64_t departmentId) override;
  // Changes the core object, not the wrapper, so it applies to everyone who shares this client.
  void setToken(const std::optional<QString>& token) override;
  FfiStats statsAll() override;
  QString statusGet() override;
  void statusSet(const QString& status) override;
  FfiTheme theme() override;
  // Read from the core each time, so it reflects the latest setToken.
  std::optional<QString> token() override;
  void transfer(int64_t sessionId, int64_t agentId) override;
  // The size check comes before the clone, so a refused file leaves no reference behind.
  FfiMessage uploadAttachment(int64_t sessionId, const QByteArray& fileData,
                              const QString& filename) override;

 private:
  // Runs a server operation: clone, lower, call with the FfiApiError handler.
  template <typename Entry, typename... Args>
  auto call(Entry entry, const char* name, const Args&... args);

  // Not owned. A pointer and not a C++ reference, because the NoPointer constructor has no library
  // to name and leaves it null.
  CoreLibrary* library_;
  // The one reference this wrapper owns, set at construction and not changed afterwards.
  // Operations hand the core a clone and never this value, since an entry consumes what it is
  // given; only clone and free take it directly. Null marks a wrapper without a core object.
  VarnelFfiClient* pointer_;
};

}  // namespace varnel::app::bindings
