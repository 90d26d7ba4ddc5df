// Form fields.
#include "views/common/form_field.h"

#include <QLineEdit>

namespace varnel::app::views {

QLineEdit* formField(const QString& placeholder, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(placeholder);
  // The placeholder disappears once something is typed; the accessible name keeps the field
  // identifiable after that.
  edit->setAccessibleName(placeholder);
  return edit;
}

}  // namespace varnel::app::views
