// Fuzzer input as a skin layout: the builder makes a control tree or
// nothing, without a crash or a hang, and the tree is torn down cleanly.
#include <QApplication>
#include <cstdlib>

#include "fuzz_support.h"
#include "ui/control.h"
#include "ui/dialog_builder.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"

using namespace korvath;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshFolder("skin");
  fuzz::WriteBytes(folder / "layout.xml", data, size);
  CResourceManager::GetInstance().SetSkinPath(QString::fromStdString(folder.string()));
  CPaintManagerUI manager(nullptr);
  CDialogBuilder builder;
  CControlUI* root = builder.Create("layout.xml", nullptr, &manager);
  delete root;
  return 0;
}
