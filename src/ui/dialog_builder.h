#pragma once
// Building control trees from XML layouts.
//
// A layout file holds one root element; an optional <Window> root carries the
// window's attributes (size="w,h", mininfo, caption) and <Font> elements, and
// wraps the root control. Every other element is a control: its element name
// is the control kind, its attributes are the control's attributes, its
// children are the control's children.
//
// <Window size="800,572">
//   <Font id="0" name="DejaVu Sans" size="14" default="true"/>
//   <VerticalLayout bkcolor="#FF20242C">
//     <Button name="closebtn" width="30" height="30" normalimage="close.svg"/>
//   </VerticalLayout>
// </Window>
//
// Element names are looked up without regard to letter case: the layer's own
// kinds first, then the owner window's create-control callback, then the
// control factory. An element nobody knows is skipped with its children, and traced.
#include <QHash>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

namespace korvath {

class CControlUI;
class CPaintManagerUI;

class IDialogBuilderCallback {
 public:
  virtual ~IDialogBuilderCallback() = default;
  // A new control for an element name the layer does not know, or null.
  virtual CControlUI* CreateControl(const QString& className) = 0;
};

// Classes of the program registered by name, so layouts can name them.
class CControlFactory {
 public:
  using Creator = std::function<CControlUI*()>;
  static CControlFactory& GetInstance();
  // Registers (or replaces) a class. Names are compared without regard to case.
  void RegistControl(const QString& className, Creator creator);
  CControlUI* CreateControl(const QString& className) const;
  bool IsRegistered(const QString& className) const;
  // Names in registration order.
  std::vector<QString> RegisteredNames() const { return order_; }

 private:
  QHash<QString, Creator> creators_;  // lower-case name -> creator
  std::vector<QString> order_;
};

// The window attributes read from a <Window> root.
struct WindowAttributes {
  QSize size;
  QSize minSize;
  int captionHeight = 0;  // "caption": the top band that drags the window
};

class CDialogBuilder {
 public:
  // Builds the tree of a layout (resource name or skin-relative file). The
  // root has no parent; the caller adopts it. `manager` receives <Font>
  // elements (may be null). Returns null when the file is missing or
  // malformed, or names no control.
  CControlUI* Create(const QString& layout, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
  const WindowAttributes& GetWindowAttributes() const { return window_; }

 private:
  WindowAttributes window_;
};

// A control of one of the layer's own kinds, or null.
CControlUI* CreateBuiltinControl(const QString& className);

}  // namespace korvath
