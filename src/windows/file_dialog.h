#pragma once
// ChooseFile: the program's one file dialog, for profiles ("Profile
// Files(*.json)", "*.json;"), macros ("Macro Files(*.mac)", "*.mac;") and
// shooting tables ("Shoot Files(*.shoot)", "*.shoot;"). A name typed without
// an extension in a save dialog gets the pattern's first one. Cancelling
// gives an empty path, and callers then do nothing.
//
// Tests answer instead of a person through SetFileDialogAnswer: while an
// answer is set no dialog opens and its path is returned.
#include <QString>
#include <functional>

class QWidget;

namespace korvath {

// An existing file to open (save false) or a file to write (save true); empty when cancelled.
QString ChooseFile(QWidget* owner, bool save, const QString& description, const QString& pattern);
using FileDialogAnswer = std::function<QString(bool save, const QString& description)>;
FileDialogAnswer SetFileDialogAnswer(FileDialogAnswer answer);

// The extension a save dialog adds: the first "*.ext" of `pattern` ("*.json;" -> "json"); empty when none.
QString DefaultSuffixOf(const QString& pattern);

}  // namespace korvath
