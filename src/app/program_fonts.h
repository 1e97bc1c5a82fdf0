#pragma once
// The fonts shipped in the program's Font/ folder, loaded for this process
// only. A missing or unreadable file is skipped.
#include <QString>
#include <vector>

namespace korvath {

class ProgramFonts {
 public:
  // The four files, in load order.
  static const std::vector<QString>& FileNames();
  // Loads the files from `folder`; returns how many loaded.
  int Load(const QString& folder);
  // Removes them again, last loaded first.
  void Remove();
  ~ProgramFonts() { Remove(); }

 private:
  std::vector<int> ids_;
};

}  // namespace korvath
