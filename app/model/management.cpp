// Canned responses and departments of the resolved account.
#include "model/session_model_p.h"

namespace varnel::app::model {

// listCanned; empty on failure.
void SessionModel::loadCanned() {}

// saveCanned, then loadCanned; failure to handle().
void SessionModel::saveCanned(int64_t id, const QString& shortcut, const QString& title,
                              const QString& body, const QString& category) {
  Q_UNUSED(id);
  Q_UNUSED(shortcut);
  Q_UNUSED(title);
  Q_UNUSED(body);
  Q_UNUSED(category);
}

// deleteCanned, then loadCanned; failure to handle().
void SessionModel::deleteCanned(int64_t id) {
  Q_UNUSED(id);
}

// listDepartments; empty on failure.
void SessionModel::loadDepartments() {}

// saveDepartment, then loadDepartments; failure to handle().
void SessionModel::saveDepartment(int64_t id, const QString& name, const QString& description,
                                  bool isActive, int64_t sortOrder, bool autoAssign) {
  Q_UNUSED(id);
  Q_UNUSED(name);
  Q_UNUSED(description);
  Q_UNUSED(isActive);
  Q_UNUSED(sortOrder);
  Q_UNUSED(autoAssign);
}

// deleteDepartment, then loadDepartments; failure to handle().
void SessionModel::deleteDepartment(int64_t id) {
  Q_UNUSED(id);
}

// deptMembers none at once, then listDepartmentMembers.
void SessionModel::loadDeptMembers(int64_t departmentId) {
  Q_UNUSED(departmentId);
}

// saveDepartmentMembers; failure to handle(); success changes nothing.
void SessionModel::saveDeptMembers(int64_t departmentId, const QList<int64_t>& userIds) {
  Q_UNUSED(departmentId);
  Q_UNUSED(userIds);
}

}  // namespace varnel::app::model
