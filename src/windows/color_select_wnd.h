#pragma once
// CColorSelectWnd: the modal dialog in which the user picks one colour, from
// the free palette ("Pallet"), twenty preset swatches ("color_option_" 0-19),
// twenty collected swatches the user fills and that persist between runs
// ("collect_color_option_" 0-19, kept in color_option_info.config), or by
// typing red, green and blue ("color_edit_r", "_g", "_b"). It may offer the
// seven-colour cycle ("7color" in "7color_layout"). "okbtn" ends it with 1,
// its close button, "laterbtn" and the system's close with 0.
//
// Colours are 32-bit ARGB: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
//
// A collected swatch is filled by selecting it and then choosing a colour
// (palette, preset or edits): while it is selected every colour chosen goes
// into it and into the file. No collected swatch is selected when the dialog
// opens, so opening it never overwrites one.
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "ui/window.h"
#include "windows/color_option_info.h"

namespace korvath {

class CColorPaletteUI;

class CColorSelectWnd : public WindowImplBase {
 public:
  // The dialog's size in 96-DPI units.
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 572;
  // How long palette drags are gathered before the collected swatch they
  // fill is written (a drag sends a colour for every pointer move).
  static constexpr int kDragSaveDelayMs = 250;

  // The file defaults to the user's (ColorOptionFile::ForUser).
  CColorSelectWnd();
  explicit CColorSelectWnd(ColorOptionFile file);
  ~CColorSelectWnd() override;

  QString GetSkinFile() override { return QStringLiteral("PalletDialog.xml"); }
  QString GetWindowClassName() const override { return QStringLiteral("ColorSelectWnd"); }
  void InitWindow() override;
  intptr_t HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) override;
  void Notify(TNotifyUI& msg) override;

  // 48, 72, 96, 120, 144, 168 or 192; anything else becomes 96 (traced).
  // The window's size and its controls follow.
  void SetWindowDpi(int dpi);
  int GetWindowDpi() const { return dpi_; }
  // The colour shown and returned: preview, palette and edits follow.
  void SetColour(uint32_t argb);
  uint32_t GetColour() const { return colour_; }
  // The seven-colour choice: the check and the preview's image follow.
  void SetSevenColour(bool on);
  bool GetSevenColour() const { return sevenColour_; }
  // The seven-colour check is usable and shown only when allowed; a
  // disallowed choice is also switched off.
  void SetSevenColourAllowed(bool allowed);
  int GetSelectedPreset() const { return presetIndex_; }
  int GetSelectedCollected() const { return collectedIndex_; }
  // Writes a collected swatch still waiting for a palette drag to settle.
  void FlushPendingSave();
  // Centres the window on `owner` (on its screen when the owner is not shown).
  void CenterOnOwner(const QWidget* owner);

  // One modal choice over `owner`: the dialog is built with the owner's DPI,
  // shows `argb`, offers the seven-colour cycle when allowed, is centred on
  // the owner and runs modal. Result 1: `colour` (and `sevenColour`) hold the
  // choice; 0: closed without one; 2: confirmed without a palette (a
  // hand-edited skin), taken as closed; -1: not shown, because a dialog is
  // open already or its layout cannot be built.
  struct Choice {
    int result = -1;
    uint32_t colour = 0;
    bool sevenColour = false;
  };
  static Choice Choose(WindowImplBase* owner, uint32_t argb, bool sevenColourAllowed);
  static bool IsOpen();
  // Ends an open dialog with 0 (the program is closing its windows).
  static void CloseOpen();
  // The owner's DPI changed: an open dialog takes it and centres on the owner again.
  static void FollowOwnerDpi(int dpi);
  // Runs once a dialog's modal run has started, with the dialog: how tests
  // answer it. Returns the previous hook; an empty one removes it.
  using ShownHook = std::function<void(CColorSelectWnd&)>;
  static ShownHook SetShownHook(ShownHook hook);

 protected:
  // Escape closes the dialog as its close button does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnInit();
  void LoadCollected(const Json::Value& document);
  void OnPresetChosen(int n);
  void OnCollectedChosen(int n);
  void OnEditsLeft();
  void OnPaletteColour();
  // The chosen colour goes into the selected collected swatch (and the
  // file), and to the preview; the seven-colour choice goes off.
  void ApplyToCollected(bool gatherSave);
  void SaveCollected();
  void ShowComponents(uint32_t argb);
  void ShowOnPreview(uint32_t argb);
  void SelectOnPalette(uint32_t argb);
  void FillCollected(CControlUI* swatch, uint32_t argb);
  CControlUI* Preset(int n) const;
  CControlUI* Collected(int n) const;

  ColorOptionFile file_;
  CControlUI* closeBtn_ = nullptr;
  CControlUI* maxBtn_ = nullptr;
  CControlUI* restoreBtn_ = nullptr;
  CControlUI* minBtn_ = nullptr;
  CControlUI* menuBtn_ = nullptr;
  CControlUI* laterBtn_ = nullptr;
  CColorPaletteUI* pallet_ = nullptr;
  uint32_t colour_ = 0;
  int dpi_ = 96;
  int presetIndex_ = 4;
  int collectedIndex_ = 0;
  bool sevenColour_ = false;
  QTimer saveTimer_;
};

}  // namespace korvath
