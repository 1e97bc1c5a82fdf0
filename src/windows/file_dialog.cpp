/*
 * Opens one file dialog to open or save a file, or, while a test answer is set, returns that
 * answer's path instead. The answer lives in one function-local static that every call shares, and
 * SetFileDialogAnswer swaps it.
 */
#include "windows/file_dialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QRegularExpression>

namespace korvath {
namespace {

FileDialogAnswer& Answer() {
  static FileDialogAnswer answer;
  return answer;
}

}  // namespace

QString DefaultSuffixOf(const QString& pattern) {
  // Takes the first "*." followed by letters, digits or underscores: "*.json;" gives "json", and a
  // bare "*" gives an empty suffix.
  static const QRegularExpression kFirst(QStringLiteral(R"(\*\.([A-Za-z0-9_]+))"));
  const QRegularExpressionMatch match = kFirst.match(pattern);
  return match.hasMatch() ? match.captured(1) : QString();
}

QString ChooseFile(QWidget* owner, bool save, const QString& description, const QString& pattern) {
  // The hook sees only the mode and the description, never the pattern or the owner.
  if (Answer()) return Answer()(save, description);
  // Held by QPointer because exec runs an event loop in which deleting the owner also deletes this
  // child dialog.
  QPointer<QFileDialog> dialog = new QFileDialog(owner);
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The description names its patterns ("Profile Files(*.json)"), which is
  // the filter form the dialog reads.
  dialog->setNameFilter(description.isEmpty() ? QStringLiteral("(%1)").arg(pattern) : description);
  if (save) dialog->setDefaultSuffix(DefaultSuffixOf(pattern));
  const int accepted = dialog->exec();
  if (!dialog) return QString();  // its owner went away with it
  QString path;
  if (accepted == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
    path = dialog->selectedFiles().front();
  delete dialog;
  return path;
}

FileDialogAnswer SetFileDialogAnswer(FileDialogAnswer answer) {
  FileDialogAnswer previous = std::move(Answer());
  Answer() = std::move(answer);
  return previous;
}

}  // namespace korvath
