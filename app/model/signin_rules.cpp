/*
 * Moves two indexes inwards over the blanks of a typed code and copies out what lies between them.
 */
#include "model/signin_rules.h"

namespace varnel::app::model {

bool isCodeBlank(QChar c) {
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

std::optional<QString> trimmedCode(const QString& code) {
  qsizetype begin = 0;
  qsizetype end = code.size();
  while (begin < end && isCodeBlank(code.at(begin))) ++begin;
  while (end > begin && isCodeBlank(code.at(end - 1))) --end;
  if (begin == end) return std::nullopt;
  // A blank, "123 456" and a tab make 9 characters: begin 1, end 8, so 7 are copied.
  return code.mid(begin, end - begin);
}

}  // namespace varnel::app::model
