// Canned responses and departments, held per account: the composer's picker (the conversation's
// account) and a management dialog (the account it captured) each read their own lists.
#include <QPointer>

#include "common/main_thread.h"
#include "model/error_text.h"
#include "model/session_model_p.h"

namespace varnel::app::model {

namespace {

using bindings::FfiCannedResponse;
using bindings::FfiClientProtocol;
using bindings::FfiDepartment;

// The captured account, else the resolved one; empty when there is none.
QString chosenAccount(const SessionModel& model, const SessionModel::AccountChoice& accountKey) {
  return accountKey ? *accountKey : model.resolvedKey().value_or(QString());
}

void publishCanned(SessionModelPrivate& d, const QString& key, QList<FfiCannedResponse> list) {
  if (d.cannedLists.contains(key) && d.cannedLists.value(key) == list) return;
  d.cannedLists.insert(key, list);
  if (auto* model = d.cannedListModels.value(key)) model->setItems(list);
  Q_EMIT d.q->cannedListChanged(key);
}

void publishDepartments(SessionModelPrivate& d, const QString& key, QList<FfiDepartment> list) {
  if (d.departmentLists.contains(key) && d.departmentLists.value(key) == list) return;
  d.departmentLists.insert(key, list);
  if (auto* model = d.departmentsModels.value(key)) model->setItems(list);
  Q_EMIT d.q->departmentsChanged(key);
}

}  // namespace

void SessionModelPrivate::dropAccountLists(const QString& accountKey) {
  VARNEL_ASSERT_MAIN_THREAD();
  if (cannedLists.contains(accountKey)) {
    publishCanned(*this, accountKey, {});
    cannedLists.remove(accountKey);
  }
  if (departmentLists.contains(accountKey)) {
    publishDepartments(*this, accountKey, {});
    departmentLists.remove(accountKey);
  }
  if (deptMembersAsked && deptMembersAsked->first == accountKey) deptMembersAsked.reset();
  if (deptMembers && deptMembers->accountKey == accountKey) {
    deptMembers.reset();
    changed(&SessionModel::deptMembersChanged);
  }
}

// ---- Published state (main thread) ----

QList<FfiCannedResponse> SessionModel::cannedList(const QString& accountKey) const {
  return d->cannedLists.value(accountKey);
}

QList<FfiDepartment> SessionModel::departments(const QString& accountKey) const {
  return d->departmentLists.value(accountKey);
}

const std::optional<DepartmentMembersOf>& SessionModel::deptMembers() const {
  return d->deptMembers;
}

SessionModel::ListModel<FfiCannedResponse>* SessionModel::cannedListModel(
    const QString& accountKey) const {
  auto*& model = d->cannedListModels[accountKey];
  if (model == nullptr) {
    model = new ListModel<FfiCannedResponse>(
        [](const FfiCannedResponse& c) { return QString::number(c.id); },
        [](const FfiCannedResponse& c) { return c.title; }, const_cast<SessionModel*>(this));
    model->setItems(d->cannedLists.value(accountKey));
  }
  return model;
}

SessionModel::ListModel<FfiDepartment>* SessionModel::departmentsModel(
    const QString& accountKey) const {
  auto*& model = d->departmentsModels[accountKey];
  if (model == nullptr) {
    model = new ListModel<FfiDepartment>(
        [](const FfiDepartment& dep) { return QString::number(dep.id); },
        [](const FfiDepartment& dep) { return dep.name; }, const_cast<SessionModel*>(this));
    model->setItems(d->departmentLists.value(accountKey));
  }
  return model;
}

// ---- Actions (main thread; the core calls run on the call pool) ----

// listCanned; a failure empties that account's list without a message.
void SessionModel::loadCanned(const AccountChoice& accountKey) {
  const QString key = chosenAccount(*this, accountKey);
  const ClientPtr client = d->clientOf(key);
  if (!client) return;
  d->bgFor(
      key, [client] { return client->listCanned(); },
      [this, key](Outcome<QList<FfiCannedResponse>> list) {
        publishCanned(*d, key, list ? list.value() : QList<FfiCannedResponse>());
      });
}

// saveCanned with the arguments unchanged, then a reload of the same account.
void SessionModel::saveCanned(int64_t id, const QString& shortcut, const QString& title,
                              const QString& body, const QString& category,
                              const AccountChoice& accountKey, QObject* context, ManageDone done) {
  manage(
      accountKey,
      [=](FfiClientProtocol& client) { client.saveCanned(id, shortcut, title, body, category); },
      &SessionModel::loadCanned, context, std::move(done));
}
// deleteCanned, then a reload of the same account.
void SessionModel::deleteCanned(int64_t id, const AccountChoice& accountKey, QObject* context,
                                ManageDone done) {
  manage(
      accountKey, [id](FfiClientProtocol& client) { client.deleteCanned(id); },
      &SessionModel::loadCanned, context, std::move(done));
}
// listDepartments; a failure empties that account's list without a message.
void SessionModel::loadDepartments(const AccountChoice& accountKey) {
  const QString key = chosenAccount(*this, accountKey);
  const ClientPtr client = d->clientOf(key);
  if (!client) return;
  d->bgFor(
      key, [client] { return client->listDepartments(); },
      [this, key](Outcome<QList<FfiDepartment>> list) {
        publishDepartments(*d, key, list ? list.value() : QList<FfiDepartment>());
      });
}

// saveDepartment with the arguments unchanged, then a reload of the same account.
void SessionModel::saveDepartment(int64_t id, const QString& name, const QString& description,
                                  bool isActive, int64_t sortOrder, bool autoAssign,
                                  const AccountChoice& accountKey, QObject* context,
                                  ManageDone done) {
  manage(
      accountKey,
      [=](FfiClientProtocol& client) {
        client.saveDepartment(id, name, description, isActive, sortOrder, autoAssign);
      },
      &SessionModel::loadDepartments, context, std::move(done));
}
// deleteDepartment, then a reload of the same account.
void SessionModel::deleteDepartment(int64_t id, const AccountChoice& accountKey, QObject* context,
                                    ManageDone done) {
  manage(
      accountKey, [id](FfiClientProtocol& client) { client.deleteDepartment(id); },
      &SessionModel::loadDepartments, context, std::move(done));
}
// deptMembers none at once; the answer is used only while it is for the department (and
// account) asked for last, so one department's members never show under another.
void SessionModel::loadDeptMembers(int64_t departmentId, const AccountChoice& accountKey) {
  const QString key = chosenAccount(*this, accountKey);
  const ClientPtr client = d->clientOf(key);
  if (!client) return;
  const auto asked = std::pair(key, departmentId);
  d->deptMembersAsked = asked;
  d->set(d->deptMembers, std::optional<DepartmentMembersOf>(), &SessionModel::deptMembersChanged);
  d->bgFor(
      key, [client, departmentId] { return client->listDepartmentMembers(departmentId); },
      [this, asked](Outcome<bindings::FfiDepartmentMembers> members) {
        if (!members || d->deptMembersAsked != asked) return;
        d->set(d->deptMembers,
               std::optional(DepartmentMembersOf{asked.first, asked.second, members.value()}),
               &SessionModel::deptMembersChanged);
      });
}

// saveDepartmentMembers; success changes no published state.
void SessionModel::saveDeptMembers(int64_t departmentId, const QList<int64_t>& userIds,
                                   const AccountChoice& accountKey, QObject* context,
                                   ManageDone done) {
  manage(
      accountKey,
      [departmentId, userIds](FfiClientProtocol& client) {
        client.saveDepartmentMembers(departmentId, userIds);
      },
      nullptr, context, std::move(done));
}

// `change` runs on the write lane with the chosen account's client.
void SessionModel::manage(const AccountChoice& accountKey,
                          std::function<void(FfiClientProtocol&)> change,
                          void (SessionModel::*reload)(const AccountChoice&), QObject* context,
                          ManageDone done) {
  VARNEL_ASSERT_MAIN_THREAD();
  const QString key = chosenAccount(*this, accountKey);
  // Whether the caller still hears the outcome.
  const auto heard = [guard = QPointer<QObject>(context), hasContext = context != nullptr,
                      reports = bool(done)] { return reports && (!hasContext || guard); };
  const ClientPtr client = d->clientOf(key);
  if (!client) {
    if (heard()) done(notSignedInText());
    return;
  }
  // The caller hears how the call ended even when the account was cleared or signed in anew
  // meanwhile; only the reload and the sign-out are dropped then.
  d->bgWriteFor(
      key, [client, change = std::move(change)] { change(*client); },
      [this, key, reload, heard, done = std::move(done)](Outcome<Done> changed, bool current) {
        const std::optional<QString> refused = d->refusedAccount(key, current);
        if (!changed) {
          if (!heard()) return handle(changed.error(), refused);
          done(errorText(changed.error()));
          return signOutIfRefused(changed.error(), refused);
        }
        if (reload && current) (this->*reload)(key);
        if (heard()) done(std::nullopt);
      });
}

}  // namespace varnel::app::model
