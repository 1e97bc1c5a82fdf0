/*
 * Runs the modal colour palette dialog. Choose creates one dialog at a time, seeds it with a
 * colour and waits in ShowModal. When the dialog closes with 1, Choose returns the preview's
 * colour and the seven-colour flag. While open, the palette, the red/green/blue edits, the presets
 * and the collected swatches all set colour_, and each change is mirrored to the preview, the
 * palette and the edits. A selected collected swatch takes the current colour and is written
 * through ColorOptionFile::Update; palette drags gather their saves behind a single-shot timer
 * that is flushed before the dialog is deleted.
 */
#include "windows/color_select_wnd.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>
#include <array>

#include "common/trace.h"
#include "ui/controls.h"

namespace korvath {
namespace {

// The image the preview shows while the seven-colour cycle is chosen.
const QString kSevenColourImage = QStringLiteral("common/base1.png");
// What an empty collected swatch shows (the layout gives it); a filled one
// shows only its colour.
const QString kEmptySwatchImageAttribute = QStringLiteral("normalimage");

// Tracks the one open dialog; the guarded pointer turns null on destruction, and IsOpen, CloseOpen
// and FollowOwnerDpi rely on this.
QPointer<CColorSelectWnd>& OpenDialog() {
  static QPointer<CColorSelectWnd> open;
  return open;
}

// Held statically, so a hook set through SetShownHook applies to every later Choose.
CColorSelectWnd::ShownHook& Hook() {
  static CColorSelectWnd::ShownHook hook;
  return hook;
}

QColor ToQColor(uint32_t argb) {
  return QColor::fromRgba(argb);
}
uint32_t FromQColor(const QColor& colour) {
  // An invalid colour reads as 0, which is fully transparent black.
  return colour.isValid() ? static_cast<uint32_t>(colour.rgba()) : 0;
}
QString ColourAttribute(uint32_t argb) {
  return "#" + QString::fromStdString(ColourText(argb));
}

// An edit's text as a colour component: digits only, above 255 is 255; an
// empty edit, or one holding anything but digits, is 0.
int ComponentOf(const QString& text) {
  const QString digits = text.trimmed();
  if (digits.isEmpty()) return 0;
  // isDigit also accepts digits of other scripts, so anything above '9' is refused too; full-width
  // digits give 0.
  for (QChar c : digits)
    if (!c.isDigit() || c.unicode() > '9') return 0;
  // Leading zeros are dropped before counting, so "0007" is 7. More than three significant digits
  // is above 255 anyway and gives 255 without calling toInt, whose overflow would otherwise yield
  // 0.
  QString significant = digits;
  while (significant.size() > 1 && significant.front() == '0') significant.remove(0, 1);
  if (significant.size() > 3) return 255;
  return std::min(significant.toInt(), 255);
}

}  // namespace

CColorSelectWnd::CColorSelectWnd() : CColorSelectWnd(ColorOptionFile::ForUser()) {}

CColorSelectWnd::CColorSelectWnd(ColorOptionFile file) : file_(std::move(file)) {
  // Each palette change restarts the timer, so a drag saves once, kDragSaveDelayMs after its last
  // colour.
  saveTimer_.setSingleShot(true);
  saveTimer_.setInterval(kDragSaveDelayMs);
  QObject::connect(&saveTimer_, &QTimer::timeout, this, [this] { SaveCollected(); });
}

CColorSelectWnd::~CColorSelectWnd() {
  // A save still waiting on the timer is written before the dialog goes.
  FlushPendingSave();
}

void CColorSelectWnd::InitWindow() {
  closeBtn_ = FindControl("closebtn");
  maxBtn_ = FindControl("maxbtn");
  restoreBtn_ = FindControl("restorebtn");
  minBtn_ = FindControl("minbtn");
  menuBtn_ = FindControl("menubtn");
  laterBtn_ = FindControl("laterbtn");
  pallet_ = dynamic_cast<CColorPaletteUI*>(FindControl("Pallet"));
}

intptr_t CColorSelectWnd::HandleMessage(MessageId message, uintptr_t wParam, intptr_t lParam, bool& handled) {
  switch (message) {
    case kMsgClose:
      // The system's close request closes the dialog as its close button does.
      handled = true;
      Close(0);
      return 0;
    case kMsgDpiChanged:
      handled = true;
      // The DPI travels in the low 16 bits of wParam, as FollowOwnerDpi sends it.
      SetWindowDpi(static_cast<int>(wParam & 0xFFFF));
      CenterOnOwner(parentWidget());
      return 0;
    case kMsgLanguage:
      handled = true;
      GetManager().ResetDPIAssets();
      return 0;
    default:
      return WindowImplBase::HandleMessage(message, wParam, lParam, handled);
  }
}

void CColorSelectWnd::keyPressEvent(QKeyEvent* event) {
  // Only a plain Escape closes with 0; with any modifier held, the key goes to the base class.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    Close(0);
    event->accept();
    return;
  }
  WindowImplBase::keyPressEvent(event);
}

void CColorSelectWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  const QString name = sender->GetName();
  if (msg.sType == notify::kWindowInit) {
    OnInit();
    return;
  }
  if (msg.sType == notify::kClick) {
    if (sender == closeBtn_ || sender == laterBtn_) {
      Close(0);
    } else if (sender == minBtn_) {
      showMinimized();
    } else if (sender == maxBtn_) {
      showMaximized();
    } else if (sender == restoreBtn_) {
      showNormal();
    } else if (name == QLatin1String("okbtn")) {
      // Without the palette control the dialog closes with 2, and Choose returns a colour only for
      // 1.
      if (!pallet_) {
        Close(2);
        return;
      }
      // The result is what the preview shows.
      if (CControlUI* preview = FindControl("color_show_btn")) colour_ = FromQColor(preview->GetBkColor());
      Close(1);
    } else if (name.startsWith(QLatin1String("color_option_"))) {
      // On every click, not only on a change of selection: choosing the
      // same preset again after another colour takes it again.
      bool ok = false;
      // 13 is the length of "color_option_", so "color_option_7" gives 7; a non-number or an index
      // out of range is ignored.
      const int n = name.mid(13).toInt(&ok);
      if (ok && n >= 0 && n < kPaletteSwatchCount) OnPresetChosen(n);
    }
    return;
  }
  if (msg.sType == notify::kSelectChanged && name.startsWith(QLatin1String("collect_color_option_"))) {
    bool ok = false;
    // 21 is the length of "collect_color_option_"; only the swatch that becomes selected counts,
    // not the one losing selection.
    const int n = name.mid(21).toInt(&ok);
    auto* option = dynamic_cast<COptionUI*>(sender);
    if (ok && n >= 0 && n < kPaletteSwatchCount && option && option->IsSelected()) OnCollectedChosen(n);
    return;
  }
  if (msg.sType == notify::kColorChanged && sender == pallet_) {
    OnPaletteColour();
    return;
  }
  // The edits are read only when one of them loses focus, so typing changes nothing until then.
  if (msg.sType == notify::kKillFocus &&
      (name == QLatin1String("color_edit_r") || name == QLatin1String("color_edit_g") ||
       name == QLatin1String("color_edit_b"))) {
    OnEditsLeft();
    return;
  }
  if (msg.sType == notify::kCheckClick && name == QLatin1String("7color")) {
    // The notification carries the state the click gives the check.
    sevenColour_ = msg.wParam != 0;
    if (CControlUI* preview = FindControl("color_show_btn"))
      preview->SetBkImage(sevenColour_ ? kSevenColourImage : QString());
  }
}

void CColorSelectWnd::SetWindowDpi(int dpi) {
  // An unchanged DPI returns early, so repeated DPI messages do not resize the window.
  if (dpi == dpi_) return;
  // Any other DPI is traced and replaced by 96; for example, 110 becomes 96.
  static constexpr std::array<int, 7> kTaken = {48, 72, 96, 120, 144, 168, 192};
  if (std::find(kTaken.begin(), kTaken.end(), dpi) == kTaken.end()) {
    Trace("ui", "SET_WND DPI SET ERROR");
    dpi = 96;
  }
  dpi_ = dpi;
  GetManager().SetDPI(dpi);
  const double scale = GetManager().GetScale();
  // Rounded to the nearest pixel: at scale 1.25, a width of 101 gives 126.25 + 0.5, which
  // truncates to 126.
  const QSize size(static_cast<int>(kWidth * scale + 0.5), static_cast<int>(kHeight * scale + 0.5));
  setMinimumSize(size);  // the layout's minimum is in 96-DPI units too
  resize(size);
}

void CColorSelectWnd::SetColour(uint32_t argb) {
  ShowOnPreview(argb);
  SelectOnPalette(argb);
  colour_ = argb;
  ShowComponents(argb);
}

void CColorSelectWnd::SetSevenColour(bool on) {
  sevenColour_ = on;
  if (auto* check = dynamic_cast<COptionUI*>(FindControl("7color"))) check->Selected(on);
  if (CControlUI* preview = FindControl("color_show_btn"))
    preview->SetBkImage(on ? kSevenColourImage : QString());
}

void CColorSelectWnd::SetSevenColourAllowed(bool allowed) {
  if (CControlUI* check = FindControl("7color")) check->SetEnabled(allowed);
  if (CControlUI* layout = FindControl("7color_layout")) layout->SetVisible(allowed);
  // Switching the option off also clears sevenColour_, the check and the preview image.
  if (!allowed) SetSevenColour(false);
}

void CColorSelectWnd::OnInit() {
  const Json::Value document = file_.Open();
  SetColour(colour_);
  SetSevenColour(sevenColour_);
  // The presets keep the layout's colours; only the last choice is read.
  if (const std::optional<int> preset = ReadPresetSelected(document)) presetIndex_ = *preset;
  LoadCollected(document);
}

void CColorSelectWnd::LoadCollected(const Json::Value& document) {
  for (int i = 0; i < kPaletteSwatchCount; ++i) {
    CControlUI* swatch = Collected(i);
    if (!swatch) continue;
    // Whatever the layout or the last run selected, none is selected now.
    if (auto* option = dynamic_cast<COptionUI*>(swatch)) option->Selected(false);
    const CollectedSwatch stored = ReadCollected(document, i);
    if (!stored.present) continue;
    // A swatch whose colour does not read holds none, whatever its user data says.
    swatch->SetUserData(stored.holdsColour       ? QStringLiteral("1")
                        : stored.userData == "1" ? QStringLiteral("0")
                                                 : QString::fromStdString(stored.userData));
    if (stored.holdsColour) FillCollected(swatch, stored.colour);
  }
  // No collected swatch is the target until the user picks one, so colour changes after loading
  // overwrite no swatch.
  collectedIndex_ = -1;
}

void CColorSelectWnd::OnPresetChosen(int n) {
  CControlUI* swatch = Preset(n);
  if (!swatch) return;
  presetIndex_ = n;
  // The preset choice is written at once, with one Update per click.
  file_.Update([n](Json::Value& info) { WriteSelected(info, coloroption::kPresetSelected, n); });
  colour_ = FromQColor(swatch->GetBkColor());
  SelectOnPalette(colour_);
  // false: a preset fills the selected collected swatch and saves at once instead of through the
  // timer.
  ApplyToCollected(false);
  ShowComponents(colour_);
}

void CColorSelectWnd::OnCollectedChosen(int n) {
  collectedIndex_ = n;
  CControlUI* swatch = Collected(n);
  if (!swatch || swatch->GetUserData() != QLatin1String("1")) return;  // an empty one waits to be filled
  // Saves at once, which records the newly selected index and also writes any drag save waiting on
  // the timer.
  SaveCollected();
  // The swatch's colour becomes the choice: what the preview shows is what
  // the dialog returns.
  colour_ = FromQColor(swatch->GetBkColor());
  ShowOnPreview(colour_);
  // Picking a filled swatch switches the seven-colour cycle off.
  SetSevenColour(false);
  SelectOnPalette(colour_);
  ShowComponents(colour_);
}

void CColorSelectWnd::OnEditsLeft() {
  int component[3] = {0, 0, 0};
  const char* const names[3] = {"color_edit_r", "color_edit_g", "color_edit_b"};
  for (int i = 0; i < 3; ++i) {
    CControlUI* edit = FindControl(names[i]);
    if (!edit) continue;
    component[i] = ComponentOf(edit->GetText());
    const QString shown = QString::number(component[i]);
    if (edit->GetText() != shown) edit->SetText(shown);
  }
  // The edits always give an opaque colour: 12, 34, 56 gives 0xFF0C2238.
  colour_ = 0xFF000000u | static_cast<uint32_t>(component[0]) << 16 |
            static_cast<uint32_t>(component[1]) << 8 | static_cast<uint32_t>(component[2]);
  SelectOnPalette(colour_);
  ApplyToCollected(false);
}

void CColorSelectWnd::OnPaletteColour() {
  // Alpha is forced to opaque, whatever the palette reports.
  colour_ = 0xFF000000u | (FromQColor(pallet_->GetSelectColor()) & 0xFFFFFFu);
  ApplyToCollected(true);
  ShowComponents(colour_);
}

void CColorSelectWnd::ApplyToCollected(bool gatherSave) {
  auto* swatch = dynamic_cast<COptionUI*>(Collected(collectedIndex_));
  // Only a swatch picked in this session can be filled, since collectedIndex_ is -1 after loading.
  if (swatch && swatch->IsSelected()) {
    FillCollected(swatch, colour_);
    swatch->SetUserData(QStringLiteral("1"));
    if (gatherSave)
      saveTimer_.start();
    else
      SaveCollected();
  }
  ShowOnPreview(colour_);
  // Any change of colour ends the seven-colour cycle.
  SetSevenColour(false);
}

void CColorSelectWnd::SaveCollected() {
  saveTimer_.stop();
  std::array<CControlUI*, kPaletteSwatchCount> swatches{};
  for (int i = 0; i < kPaletteSwatchCount; ++i) swatches[static_cast<size_t>(i)] = Collected(i);
  const int selected = collectedIndex_;
  // All twenty swatches are written in one Update together with the selected index, which may be
  // -1, so the file mirrors the controls.
  file_.Update([&swatches, selected](Json::Value& info) {
    for (int i = 0; i < kPaletteSwatchCount; ++i)
      if (const CControlUI* swatch = swatches[static_cast<size_t>(i)])
        WriteCollected(info, i, FromQColor(swatch->GetBkColor()), swatch->GetUserData().toStdString());
    WriteSelected(info, coloroption::kCollectedSelected, selected);
  });
}

void CColorSelectWnd::FlushPendingSave() {
  if (saveTimer_.isActive()) SaveCollected();
}

void CColorSelectWnd::ShowComponents(uint32_t argb) {
  const int components[3] = {static_cast<int>(argb >> 16 & 0xFF), static_cast<int>(argb >> 8 & 0xFF),
                             static_cast<int>(argb & 0xFF)};
  const char* const names[3] = {"color_edit_r", "color_edit_g", "color_edit_b"};
  for (int i = 0; i < 3; ++i)
    if (CControlUI* edit = FindControl(names[i])) edit->SetText(QString::number(components[i]));
}

void CColorSelectWnd::ShowOnPreview(uint32_t argb) {
  CControlUI* preview = FindControl("color_show_btn");
  if (!preview) return;
  // The seven-colour image is removed first so that the colour itself shows.
  preview->SetBkImage(QString());
  preview->SetBkColor(ToQColor(argb));
}

void CColorSelectWnd::SelectOnPalette(uint32_t argb) {
  if (pallet_) pallet_->SetSelectColor(ToQColor(argb));
}

void CColorSelectWnd::FillCollected(CControlUI* swatch, uint32_t argb) {
  swatch->SetBkColor(ToQColor(argb));
  // ColourAttribute gives "#" and eight digits, for example "#FF3080C0", so the swatch shows the
  // same colour when selected.
  swatch->SetAttribute("selectedbkcolor", ColourAttribute(argb));
  // A filled swatch loses the empty swatch's outline.
  swatch->SetAttribute(kEmptySwatchImageAttribute, QString());
}

CControlUI* CColorSelectWnd::Preset(int n) const {
  return n < 0 || n >= kPaletteSwatchCount ? nullptr : FindControl("color_option_" + QString::number(n));
}

CControlUI* CColorSelectWnd::Collected(int n) const {
  return n < 0 || n >= kPaletteSwatchCount ? nullptr
                                           : FindControl("collect_color_option_" + QString::number(n));
}

void CColorSelectWnd::CenterOnOwner(const QWidget* owner) {
  QRect area;
  // A hidden or minimised owner is ignored, and the screen's work area is used instead.
  if (owner && owner->isVisible() && !owner->isMinimized()) area = owner->frameGeometry();
  const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  if (!area.isValid() && screen) area = screen->availableGeometry();
  if (!area.isValid()) return;
  QPoint topLeft = area.center() - QPoint(width() / 2, height() / 2);
  // Never off the screen the owner is on.
  if (screen) {
    const QRect room = screen->availableGeometry();
    // std::max keeps the upper bound at or above the lower one, as clamp requires; a window wider
    // than the work area goes to its left edge.
    topLeft.setX(std::clamp(topLeft.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
    topLeft.setY(std::clamp(topLeft.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
  }
  move(topLeft);
}

CColorSelectWnd::Choice CColorSelectWnd::Choose(WindowImplBase* owner, uint32_t argb,
                                                bool sevenColourAllowed) {
  Choice choice;
  if (IsOpen()) return choice;  // one choice at a time
  auto* dialog = new CColorSelectWnd;
  QPointer<CColorSelectWnd> alive(dialog);
  if (!dialog->Create(owner, QStringLiteral("PalletDialog"), QSize(kWidth, kHeight))) {
    delete dialog;
    return choice;
  }
  dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  OpenDialog() = dialog;
  dialog->SetWindowDpi(owner ? owner->GetManager().GetDPI() : 96);
  dialog->SetColour(argb);
  dialog->SetSevenColourAllowed(sevenColourAllowed);
  dialog->CenterOnOwner(owner);
  // The hook is copied and runs from the event loop once ShowModal is under way; tying it to the
  // dialog means it does not run if the dialog is already gone.
  if (Hook()) {
    ShownHook hook = Hook();
    QTimer::singleShot(0, dialog, [dialog, hook] { hook(*dialog); });
  }
  choice.result = dialog->ShowModal();
  if (!alive) return Choice{0, 0, false};  // its owner went away with it
  // Writes a waiting drag save before the result is read and the dialog deleted.
  dialog->FlushPendingSave();
  if (choice.result == 1) {
    choice.colour = dialog->GetColour();
    choice.sevenColour = dialog->GetSevenColour();
  }
  OpenDialog() = nullptr;
  delete dialog;
  return choice;
}

bool CColorSelectWnd::IsOpen() {
  return !OpenDialog().isNull();
}

void CColorSelectWnd::CloseOpen() {
  // Closing with 0 makes the waiting Choose return without a colour.
  if (CColorSelectWnd* dialog = OpenDialog()) dialog->Close(0);
}

void CColorSelectWnd::FollowOwnerDpi(int dpi) {
  // The DPI goes in wParam and is read back as its low 16 bits by HandleMessage.
  if (CColorSelectWnd* dialog = OpenDialog()) dialog->SendMessage(kMsgDpiChanged, static_cast<uintptr_t>(dpi), 0);
}

CColorSelectWnd::ShownHook CColorSelectWnd::SetShownHook(ShownHook hook) {
  // The previous hook is returned so that a caller can put it back.
  ShownHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

}  // namespace korvath
