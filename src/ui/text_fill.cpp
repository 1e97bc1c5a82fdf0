/*
 * Puts a value in place of the first number placeholder of a text; the two text helpers first look
 * the text up by id in the current language.
 */
#include "ui/text_fill.h"

#include "ui/resource_manager.h"

namespace korvath {

QString FillNumber(const QString& text, const QString& value) {
  static const char* const kPlaceholders[] = {"%d", "%i", "%u", "%1"};
  qsizetype at = -1;
  for (const char* placeholder : kPlaceholders) {
    const qsizetype found = text.indexOf(QLatin1String(placeholder));
    // The earliest placeholder of any kind wins: "%1 of %d" with 5 gives at 0 and the result "5 of
    // %d".
    if (found >= 0 && (at < 0 || found < at)) at = found;
  }
  if (at < 0) return text;
  QString out = text;
  return out.replace(at, 2, value);
}

QString TextWithNumber(const QString& id, qint64 number) {
  return FillNumber(CResourceManager::GetInstance().GetText(id), QString::number(number));
}

QString TextWithValue(const QString& id, const QString& value) {
  return FillNumber(CResourceManager::GetInstance().GetText(id), value);
}

}  // namespace korvath
