#pragma once
// MusicWnd: the audio-light window (layout "music.xml", 369 x 276 at 96 DPI),
// the editor of the audio-recording program's four styles: which style is
// active ("audio_select_tab1" to "audio_select_tab4"), each style's name
// ("audio_edit_name1" to "audio_edit_name4") and colour in levels 0 to 9
// ("audio_r_slider", "audio_g_slider", "audio_b_slider", showing the
// selected style's). A name left empty gets its default back ("第一组" to
// "第四组"). "okbtn" ends it with 1 and the edited record; "closebtn",
// Escape and the system's close with 0, closing only this window.
#include <QPointer>
#include <QString>
#include <array>

#include "app/audio_style.h"
#include "windows/secondary_wnd.h"

namespace korvath {

class COptionUI;

class MusicWnd : public CSecondaryWnd {
 public:
  static constexpr int kWidth = 369;
  static constexpr int kHeight = 276;
  // The colour levels the sliders offer.
  static constexpr int kMaxLevel = 9;
  // The name a style gets when its edit is left empty, style 1 to 4.
  static const std::array<const char*, kAudioStyleCount> kDefaultNames;

  MusicWnd();

  QString GetSkinFile() override { return QStringLiteral("music.xml"); }
  QString GetWindowClassName() const override { return QStringLiteral("MusicWnd"); }
  void Notify(TNotifyUI& msg) override;

  // The record shown and edited: its style's option is selected (none for a
  // style outside 0-3, the sliders then stay), the sliders show that style's
  // colour, the edits the four names.
  void SetStyleRecord(const AudioStyleRecord& record);
  AudioStyleRecord GetStyleRecord() const { return record_; }
  // 0-3 for the first selected style option, 0 when none is selected or an
  // option is missing (the latter traced "GetAudioLightInfo control is NULL").
  int SelectedStyleTab();

  struct Result {
    int result = -1;  // 1 confirmed, 0 closed, -1 not shown (one is open, or no layout)
    AudioStyleRecord record;
  };
  // One modal edit of `record` over `owner` at `dpi`.
  static Result Edit(QWidget* owner, int dpi, const AudioStyleRecord& record);
  static bool IsOpen();

 private:
  void OnInit();
  void ShowStyleColour(int style);
  void OnNameLeft(int n);
  COptionUI* Tab(int n);

  AudioStyleRecord record_;
  std::array<COptionUI*, kAudioStyleCount> tabs_{};
  bool tabsLooked_ = false;
};

}  // namespace korvath
