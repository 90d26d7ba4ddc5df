// FfiAccounts: the account store, a wrapper owning one reference to the core's object, and
// FfiAccountsProtocol, the interface callers may substitute. No operation fails.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "bindings/core_library.h"
#include "bindings/ffi_client.h"
#include "bindings/records.h"

namespace varnel::app::bindings {

class FfiAccountsProtocol {
 public:
  virtual ~FfiAccountsProtocol() = default;
  virtual std::optional<FfiAccount> active() = 0;
  virtual QList<QString> allKeys() = 0;
  virtual uint32_t count() = 0;
  virtual QList<FfiAccount> list() = 0;
  // `key` is an account key or a base URL; true when an account was found.
  virtual bool remove(const QString& key) = 0;
  virtual bool setActive(const QString& key) = 0;
  virtual QString toJson() = 0;
  virtual void upsert(const QString& baseUrl, std::optional<int64_t> userId,
                      const std::optional<QString>& userName) = 0;
  virtual void upsertWithEmail(const QString& baseUrl, std::optional<int64_t> userId,
                               const std::optional<QString>& userName,
                               const std::optional<QString>& email) = 0;
};

class FfiAccounts : public FfiAccountsProtocol {
 public:
  FfiAccounts(UnsafeFromRawPointer, VarnelFfiAccounts* pointer,
              CoreLibrary& library = CoreLibrary::linked());
  explicit FfiAccounts(NoPointer);
  // An empty store.
  explicit FfiAccounts(CoreLibrary& library = CoreLibrary::linked());
  // A store read from its JSON text (a text that does not parse gives an empty store).
  static std::shared_ptr<FfiAccounts> fromJson(const QString& json,
                                               CoreLibrary& library = CoreLibrary::linked());
  ~FfiAccounts() override;
  FfiAccounts(const FfiAccounts&) = delete;
  FfiAccounts& operator=(const FfiAccounts&) = delete;

  virtual VarnelFfiAccounts* clonePointer();

  std::optional<FfiAccount> active() override;
  QList<QString> allKeys() override;
  uint32_t count() override;
  QList<FfiAccount> list() override;
  bool remove(const QString& key) override;
  bool setActive(const QString& key) override;
  QString toJson() override;
  void upsert(const QString& baseUrl, std::optional<int64_t> userId,
              const std::optional<QString>& userName) override;
  void upsertWithEmail(const QString& baseUrl, std::optional<int64_t> userId,
                       const std::optional<QString>& userName,
                       const std::optional<QString>& email) override;

 private:
  template <typename Entry, typename... Args>
  auto call(Entry entry, const char* name, const Args&... args);

  CoreLibrary* library_;
  VarnelFfiAccounts* pointer_;
};

}  // namespace varnel::app::bindings
