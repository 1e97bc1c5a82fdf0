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

 private:
  const CControlUI* root_;
  std::map<QString, QPointer<QWidget>> cache_;
};

}  // namespace korvath
