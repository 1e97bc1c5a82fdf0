#pragma once
// NamedControls: the controls under a panel, looked up by name on first use
// and kept. Only what exists is kept: a missing control is looked for again
// next time, and one that went away since reads as missing.
//
// UI thread only.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>

#include "ui/control.h"
#include "ui/controls.h"
#include "ui/paint_manager.h"

namespace korvath {

class NamedControls {
 public:
  explicit NamedControls(const CControlUI* root) : root_(root) {}

  CControlUI* Find(const QString& name) {
    auto found = cache_.find(name);
    if (found != cache_.end()) {
      if (found->second) return CControlUI::FromWidget(found->second.data());
      cache_.erase(found);
    }
    CControlUI* control = CPaintManagerUI::FindSubControlByName(root_, name);
    if (control) cache_[name] = control->GetWidget();
    return control;
  }
  template <typename T>
  T* As(const QString& name) {
    return dynamic_cast<T*>(Find(name));
  }
  // Of the options "<prefix>1".."<prefix><count>", selects option n alone
  // (none for 0), without notification. Returns n, or 0 (none selected)
  // when n lies outside 0..count.
  int SelectOnly(const QString& prefix, int count, int n) {
    for (int i = 1; i <= count; ++i)
      if (auto* option = As<COptionUI>(prefix + QString::number(i))) option->Selected(false);
    const int chosen = n >= 0 && n <= count ? n : 0;
    if (chosen == 0) return 0;
    if (auto* option = As<COptionUI>(prefix + QString::number(chosen))) option->Selected(true);
    return chosen;
  }

 private:
  const CControlUI* root_;
  std::map<QString, QPointer<QWidget>> cache_;
};

}  // namespace korvath
