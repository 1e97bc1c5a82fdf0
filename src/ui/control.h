#pragma once
// CControlUI: what every control of the windowing layer has, whatever Qt
// widget it is built on. A control class derives from a QWidget class and
// from CControlUI; the layer finds controls by name, keeps their language
// text ids, their declared (96-DPI) sizes and their look, and routes their
// user actions to the owning window as notifications.
#include <QColor>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace korvath {

class CPaintManagerUI;
class WindowImplBase;

class CControlUI {
 public:
  explicit CControlUI(QWidget* self);
  virtual ~CControlUI();
  CControlUI(const CControlUI&) = delete;
  CControlUI& operator=(const CControlUI&) = delete;

  QWidget* GetWidget() const { return self_; }
  // The control a widget is, or null.
  static CControlUI* FromWidget(QObject* object);
  // The element name the control's kind has in layouts ("Button", "Slider").
  virtual QString GetClass() const { return QStringLiteral("Control"); }

  QString GetName() const { return name_; }
  void SetName(const QString& name);

  // The parent control, or null at the root of a tree.
  CControlUI* GetParent() const;
  // The window the control is shown in, and that window's manager; null while detached.
  WindowImplBase* GetWindow() const;
  CPaintManagerUI* GetManager() const;

  // Text is either a literal or a language text id; an id shows its text in
  // the current language (or the id itself when no text has it) and follows
  // language changes.
  virtual QString GetText() const { return text_; }
  void SetText(const QString& literal);
  void SetTextId(const QString& id);
  QString GetTextId() const { return textId_; }
  virtual void ReloadText();
  QString GetToolTip() const { return toolTip_; }
  void SetToolTip(const QString& tip);
  // What assistive technology reads for the control, from the language
  // texts: the text "acc_<name>" (or "acc_<name without its _<n> suffix>"
  // with %1 as n + 1, so "DPI_slider_0" reads "acc_DPI_slider" for stage 1),
  // else the control's own text, else its tool tip; the description from
  // "accdesc_..." the same way, else the tool tip. Follows language changes.
  void UpdateAccessibleText();

  bool IsVisible() const { return !self_->isHidden(); }
  virtual void SetVisible(bool visible);
  bool IsEnabled() const { return self_->isEnabled(); }
  virtual void SetEnabled(bool enabled);

  QColor GetBkColor() const { return bkColor_; }
  void SetBkColor(const QColor& color);
  QString GetBkImage() const { return bkImage_; }
  void SetBkImage(const QString& image);
  QColor GetTextColor() const { return textColor_; }
  void SetTextColor(const QColor& color);
  int GetFont() const { return font_; }
  void SetFont(int id);
  Qt::Alignment GetTextAlign() const { return align_; }
  void SetTextAlign(Qt::Alignment align) {
    align_ = align;
    Invalidate("SetTextAlign");
  }

  // Declared geometry, in 96-DPI units; the window's DPI scales it.
  int GetFixedWidth() const { return fixedWidth_; }
  int GetFixedHeight() const { return fixedHeight_; }
  void SetFixedWidth(int width);
  void SetFixedHeight(int height);
  bool IsFloat() const { return float_; }
  void SetFloat(bool on);
  QRect GetPos() const { return pos_; }  // float position relative to the parent
  void SetPos(const QRect& pos);
  QMargins GetPadding() const { return padding_; }
  void SetPadding(const QMargins& padding);

  // Free values the program keeps with a control.
  QString GetUserData() const { return userData_; }
  void SetUserData(const QString& data) { userData_ = data; }
  uintptr_t GetTag() const { return tag_; }
  void SetTag(uintptr_t tag) { tag_ = tag; }

  // Sets one layout attribute; returns false for a name the control does not know.
  virtual bool SetAttribute(const QString& name, const QString& value);

  // Re-applies fonts and sizes after the window's DPI or fonts changed.
  virtual void ApplyScale();

  // Tells the window about a user action.
  void SendNotify(const QString& type, uintptr_t wParam = 0, intptr_t lParam = 0);

 protected:
  // Called when the shown text changes.
  virtual void OnTextChanged() { Invalidate("SetText"); }
  // Schedules a repaint because `setter` changed what the control shows.
  // Never from a paint handler: a paint that schedules a paint repaints the
  // window forever (see ui::PaintScope).
  void Invalidate(const char* setter) const;
  // The colour text is painted in; options show their selected text colour.
  virtual QColor PaintTextColor() const { return textColor_; }
  // The scale factor of the window (1.0 while detached).
  double Scale() const;
  int Scaled(int value) const;
  // The font to draw with: the font id's font, else the window's default.
  QFont DrawFont() const;
  // Background colour and image; controls that paint call it first.
  void PaintBackground(QPainter& painter) const;
  // Text with the control's font, colour and alignment.
  void PaintText(QPainter& painter, const QRect& area, const QString& text) const;
  // Asks the parent container to lay out again.
  void NeedParentLayout() const;

 private:
  QWidget* self_;
  QString name_;
  QString text_;
  QString textId_;
  QString toolTip_;
  QColor bkColor_;
  QString bkImage_;
  QColor textColor_;
  int font_ = -1;
  Qt::Alignment align_ = Qt::AlignCenter;
  int fixedWidth_ = -1;
  int fixedHeight_ = -1;
  bool float_ = false;
  QRect pos_;
  QMargins padding_;
  QString userData_;
  uintptr_t tag_ = 0;
};

// Parsing and drawing helpers shared by the controls and the builder.
namespace ui {
// Held by the layer's paint handlers for the length of a paint. A setter
// that schedules a repaint while one is held is a defect: the paint would
// schedule the next one, and an idle window would repaint without end. Such
// a call is reported to the handler below (nesting is fine; one per thread).
class PaintScope {
 public:
  PaintScope();
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
};
bool InPaint();
// Told about a setter called from a paint handler: the control and the
// setter's name. The default handler asserts in debug builds and traces once
// in release builds. Returns the previous handler; an empty one restores the default.
using PaintViolationHandler = std::function<void(const CControlUI& control, const char* setter)>;
PaintViolationHandler SetPaintViolationHandler(PaintViolationHandler handler);
void ReportPaintViolation(const CControlUI& control, const char* setter);

// "#AARRGGBB", "#RRGGBB", "0xAARRGGBB"; invalid for anything else.
QColor ParseColor(const QString& text);
// "l,t,r,b" as a rectangle from (l,t) to (r,b) exclusive.
QRect ParseRect(const QString& text);
QMargins ParseMargins(const QString& text);
// "w,h"
QSize ParseSize(const QString& text);
bool ParseBool(const QString& text);
// "left", "right", "center", "top", "bottom", "vcenter", combined with spaces or commas.
Qt::Alignment ParseAlign(const QString& text);
// Draws an image string: a file name relative to the skin folder, or
// "file='name' source='l,t,r,b' dest='l,t,r,b'"; no-op when it cannot be loaded.
void DrawImage(QPainter& painter, const QRect& area, const QString& image);
}  // namespace ui

}  // namespace korvath
