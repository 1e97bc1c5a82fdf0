#pragma once
// The main window's handlers of the mouse's settings controls: the DPI
// stages ("DPI_slider_" n, "DPI_edit_" n, "DPI_enable_check_" n,
// "DPI_select_check_" n, "DPI_color_option_" n), the report-rate options
// ("polling_rate_option_" n) and the pointer and wheel settings
// ("pointer_speed_slider", "pointer_precision_check", "scrolls_page_check",
// "scroll_speed_slider", "double_click_slider").
//
// Each handler works on the selected device and does nothing when it is not
// the mouse. A change ends with one of two steps:
//   Save:   the profile is saved (pointer and wheel settings: they live in
//           the profile only and are never sent to the mouse); when the save
//           fails (the user is told by the store) the page is refreshed
//           from what is stored;
//   Commit: Save, then the whole settings record is written to the mouse.
// A dragged DPI slider only updates its edit box; the drop commits.
// The handlers keep no state of their own.
#include <QSize>
#include <QString>
#include <cstdint>

#include "ui/notify.h"

namespace korvath {

class CMorvanixUSBDevice;
class CMorvanixMouseDevice;

class CMouseSettingsHandler {
 public:
  // Handles `msg` when it comes from one of the controls above and
  // `selected` is the mouse; true when it did.
  static bool Handle(const TNotifyUI& msg, CMorvanixUSBDevice* selected);

  // The steps every handler ends with.
  static void Save(CMorvanixMouseDevice& mouse);
  static void Commit(CMorvanixMouseDevice& mouse);
  // The primary screen's size, which the settings record carries.
  static QSize ScreenSize();
};

// The text of an upload that did not fit: `text` (the language's message,
// e.g. "%d events too many") with `count` put in place of its first number
// placeholder ("%d", "%i", "%u" or "%1"). The text is never used as a
// format, so a stray "%s" or "%n" in a language file stays as it is.
QString FormatUploadShortfall(const QString& text, int count);

}  // namespace korvath
