#pragma once
// CSkinFrame: the skin button's pop-up, in which the user gives the main
// window a background: one of the skin's pictures ("skin_image_btn", the
// picture in the button's user data), a colour ("skin_color_btn", the
// button's background colour), the default picture ("skin_reset") or a
// picture of their own ("skin_Custom", through the file dialog). Each choice
// goes out once as a SkinChangedParam through the process-wide observer and
// is recorded in "main.ini" (skin_record.h). "skin_image" and "skin_color"
// show page 0 and 1 of "skin_tab".
//
// It is a pop-up window (layout "skin.xml", class "UISkinFrame", title
// "skinframe"): its top right corner lies at the skin button's bottom right
// corner, at the main window's DPI; a click anywhere outside it closes it,
// and it deletes itself once closed.
//
// The own picture is read bounded (at most kMaxOwnPictureBytes, sides of at
// most kMaxOwnPictureSide pixels) and kept as a PNG copy in the user folder,
// so the background survives the original being moved; a picture that does
// not load changes nothing and the user is told. A cancelled dialog changes
// nothing and sends nothing.
#include <QPointer>
#include <filesystem>
#include <string>

#include "ui/skin_change.h"
#include "ui/window.h"
#include "windows/skin_record.h"

namespace korvath {

class CSkinFrame : public WindowImplBase {
 public:
  static constexpr qint64 kMaxOwnPictureBytes = 32ll * 1024 * 1024;
  static constexpr int kMaxOwnPictureSide = 8192;

  CSkinFrame(QWidget* owner, CControlUI* skinButton, SkinRecordFile record);

  QString GetSkinFile() override { return QStringLiteral("skin.xml"); }
  QString GetWindowClassName() const override { return QStringLiteral("UISkinFrame"); }
  void Notify(TNotifyUI& msg) override;

  // Builds the frame at `dpi` under `skinButton` and shows it; it deletes
  // itself when closed. Null when the layout cannot be built.
  static CSkinFrame* Open(QWidget* owner, CControlUI* skinButton, int dpi,
                          SkinRecordFile record = SkinRecordFile::ForUser());

  // Puts the frame's top right corner at the button's bottom right corner.
  void PlaceUnder(const CControlUI* button);

 private:
  void Choose(const SkinChangedParam& notice, const SkinRecord& record);
  void ChooseOwnPicture();

  QPointer<QWidget> owner_;
  CControlUI* skinButton_;
  SkinRecordFile record_;
};

// Reads the picture at `path` bounded and writes a PNG copy named
// "skin_custom-<time>.png" into `folder`; the copy's file name, or empty
// when the picture cannot be used (too big, not a picture) or not written.
std::string ImportOwnPicture(const QString& path, const std::filesystem::path& folder);
// Removes the copies of earlier own pictures from `folder`, all but `keep`.
void RemoveOtherOwnPictures(const std::filesystem::path& folder, const std::string& keep);

// Shows a notice on the main window's root control: a colour becomes its
// background colour and clears its picture; a picture becomes its picture
// over background colour 0.
void ApplySkinNotice(CControlUI* root, const SkinChangedParam& notice);
// What the recorded choice shows at start: the record's notice, or the
// default picture when the recorded picture does not load.
SkinChangedParam StartupSkinNotice(const SkinRecordFile& file);

}  // namespace korvath
