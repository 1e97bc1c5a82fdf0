#pragma once
// Language texts that carry a number ("%d events too many"): the number is
// put in place of the text's first number placeholder ("%d", "%i", "%u" or
// "%1"). A language text is never used as a format, so a stray "%s" or "%n"
// in a language file is shown as it is and can do no harm; a text without a
// placeholder is shown unchanged. Every such text goes through here.
#include <QString>

namespace korvath {

QString FillNumber(const QString& text, const QString& value);
inline QString FillNumber(const QString& text, qint64 number) {
  return FillNumber(text, QString::number(number));
}
// The current language's text of `id` with `number` put in.
QString TextWithNumber(const QString& id, qint64 number);
QString TextWithValue(const QString& id, const QString& value);

}  // namespace korvath
