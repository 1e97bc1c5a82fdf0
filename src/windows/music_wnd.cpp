/*
 * Edits a four-style audio-light record in a modal window. SetStyleRecord copies the record in,
 * Notify changes it in place as options, sliders and name edits report, and Edit copies it out
 * only when the window ends with 1. One function-local QPointer marks the window Edit has open, so
 * a second Edit returns -1 without showing anything.
 */
#include "windows/music_wnd.h"

#include <algorithm>

#include "common/trace.h"
#include "ui/controls.h"

namespace korvath {
namespace {

QPointer<MusicWnd>& OpenWindow() {
  static QPointer<MusicWnd> open;
  return open;
}

const char* const kSliders[3] = {"audio_r_slider", "audio_g_slider", "audio_b_slider"};

// The number after `prefix` in `name`, 1 to 4; 0 when there is none.
int StyleNumber(const QString& name, QLatin1String prefix) {
  if (!name.startsWith(prefix)) return 0;
  bool ok = false;
  // For "audio_edit_name12" the rest is 12, outside 1 to 4, so 0; a rest that is not a number
  // fails the conversion and also gives 0.
  const int n = name.mid(prefix.size()).toInt(&ok);
  return ok && n >= 1 && n <= kAudioStyleCount ? n : 0;
}

}  // namespace

const std::array<const char*, kAudioStyleCount> MusicWnd::kDefaultNames = {"第一组", "第二组", "第三组",
                                                                           "第四组"};

MusicWnd::MusicWnd() : CSecondaryWnd(QSize(kWidth, kHeight), "SET_WND DPI SET ERROR") {}

COptionUI* MusicWnd::Tab(int n) {
  if (!tabsLooked_) {
    // The options are looked up once, on first use; a missing or non-option control stays null for
    // that index from then on.
    for (int i = 0; i < kAudioStyleCount; ++i)
      tabs_[static_cast<size_t>(i)] =
          dynamic_cast<COptionUI*>(FindControl("audio_select_tab" + QString::number(i + 1)));
    tabsLooked_ = true;
  }
  return n >= 0 && n < kAudioStyleCount ? tabs_[static_cast<size_t>(n)] : nullptr;
}

int MusicWnd::SelectedStyleTab() {
  for (int i = 0; i < kAudioStyleCount; ++i) {
    // Every option must exist before any is asked, so one missing option gives style 0 even when
    // another is selected.
    if (!Tab(i)) {
      // A hand-edited layout: told in the trace, and the first style is used.
      Trace("ui", "GetAudioLightInfo control is NULL");
      return 0;
    }
  }
  for (int i = 0; i < kAudioStyleCount; ++i)
    if (Tab(i)->IsSelected()) return i;
  return 0;
}

void MusicWnd::OnInit() {
  for (const char* name : kSliders) {
    if (auto* slider = dynamic_cast<CSliderUI*>(FindControl(name))) {
      slider->SetMinValue(0);
      slider->SetMaxValue(kMaxLevel);
    }
  }
}

void MusicWnd::SetStyleRecord(const AudioStyleRecord& record) {
  record_ = record;
  OnInit();
  // With a style of 4 or more every option is cleared and the sliders keep their values; later
  // slider moves then go to style 0 through SelectedStyleTab.
  if (record_.style < kAudioStyleCount) {
    if (COptionUI* tab = Tab(record_.style)) tab->Selected(true);
    ShowStyleColour(record_.style);
  } else {
    for (int i = 0; i < kAudioStyleCount; ++i)
      if (COptionUI* tab = Tab(i)) tab->Selected(false);
  }
  for (int n = 0; n < kAudioStyleCount; ++n)
    if (CControlUI* edit = FindControl("audio_edit_name" + QString::number(n + 1)))
      edit->SetText(QString::fromStdString(record_.names[static_cast<size_t>(n)]));
}

void MusicWnd::ShowStyleColour(int style) {
  if (style < 0 || style >= kAudioStyleCount) return;
  for (int c = 0; c < 3; ++c)
    if (auto* slider = dynamic_cast<CSliderUI*>(FindControl(kSliders[c])))
      slider->SetValue(record_.colours[static_cast<size_t>(style)][static_cast<size_t>(c)]);
}

void MusicWnd::OnNameLeft(int n) {
  CControlUI* edit = FindControl("audio_edit_name" + QString::number(n));
  if (!edit) return;
  QString text = edit->GetText();
  if (text.isEmpty()) {
    // n comes from StyleNumber, 1 to 4, so n - 1 indexes the four default names; an empty edit
    // gets style n's default back both on screen and in the record.
    text = QString::fromUtf8(kDefaultNames[static_cast<size_t>(n - 1)]);
    edit->SetText(text);
  }
  record_.names[static_cast<size_t>(n - 1)] = text.toStdString();
}

void MusicWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  const QString name = sender->GetName();
  if (msg.sType == notify::kWindowInit) {
    OnInit();
  } else if (msg.sType == notify::kClick) {
    if (name == QLatin1String("closebtn"))
      Close(0);
    else if (name == QLatin1String("okbtn"))
      Close(1);
  } else if (msg.sType == notify::kSelectChanged) {
    const int n = StyleNumber(name, QLatin1String("audio_select_tab"));
    auto* option = dynamic_cast<COptionUI*>(sender);
    // Only an option that is now selected changes the active style and the colour the sliders
    // show.
    if (n > 0 && option && option->IsSelected()) {
      record_.style = static_cast<uint8_t>(n - 1);
      ShowStyleColour(n - 1);
    }
  } else if (msg.sType == notify::kValueChanged || msg.sType == notify::kMoveValueChanged) {
    // c indexes kSliders, so 0 is the r slider. The value is clamped to 0..kMaxLevel before it is
    // narrowed to a byte, then stored in the style whose option is selected.
    for (int c = 0; c < 3; ++c) {
      if (name != QLatin1String(kSliders[c])) continue;
      auto* slider = dynamic_cast<CSliderUI*>(sender);
      if (!slider) return;
      const int style = SelectedStyleTab();
      record_.colours[static_cast<size_t>(style)][static_cast<size_t>(c)] =
          static_cast<uint8_t>(std::clamp(slider->GetValue(), 0, kMaxLevel));
    }
  } else if (msg.sType == notify::kKillFocus) {
    if (const int n = StyleNumber(name, QLatin1String("audio_edit_name")); n > 0) OnNameLeft(n);
  }
}

MusicWnd::Result MusicWnd::Edit(QWidget* owner, int dpi, const AudioStyleRecord& record) {
  Result result;
  // Another Edit already running gives -1 without building a window.
  if (IsOpen()) return result;
  auto* window = new MusicWnd;
  QPointer<MusicWnd> alive(window);
  if (!window->CreateOver(owner, QStringLiteral("  "), dpi)) {
    delete window;
    return result;
  }
  // The window is marked open only after creation succeeds, so a failed layout leaves no mark.
  OpenWindow() = window;
  window->SetStyleRecord(record);
  window->CenterOnOwner(owner);
  result.result = window->ShowModal();
  // The owner's deletion took the window with it, and the QPointer mark has cleared itself as
  // well.
  if (!alive) return Result{0, {}};
  OpenWindow() = nullptr;
  if (result.result == 1)
    result.record = window->GetStyleRecord();
  else
    result.result = 0;
  delete window;
  return result;
}

bool MusicWnd::IsOpen() {
  return !OpenWindow().isNull();
}

}  // namespace korvath
