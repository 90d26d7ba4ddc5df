// A form's line edit that its placeholder names, on screen and for assistive tools.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace varnel::app::views {

// An empty line edit showing `placeholder` and named by it. Main thread.
QLineEdit* formField(const QString& placeholder, QWidget* parent);

}  // namespace varnel::app::views
