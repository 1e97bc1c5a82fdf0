/*
 * Turns the user's choices into main-window backgrounds. Each click in the pop-up frame becomes a
 * notice broadcast to observers plus a saved record, and an own picture is first validated and
 * then copied as a PNG into the record's folder. Pictures are read and decoded within byte and
 * side bounds, both on import and when the recorded one is checked at start, where a background
 * that does not load is replaced by the default. ChooseOwnPicture hides the pop-up before the file
 * dialog and works on copies, since the frame may be deleted in the meantime.
 */
#include "windows/skin_frame.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "common/trace.h"
#include "profiles/json_store.h"
#include "ui/containers.h"
#include "ui/resource_manager.h"
#include "windows/file_dialog.h"
#include "windows/msg_wnd.h"

namespace korvath {
namespace {

constexpr const char* kTitle = "skinframe";
constexpr const char* kOwnPicturePrefix = "skin_custom-";
constexpr const char* kOwnPictureSuffix = ".png";

void TraceSkin(const std::string& line) {
  Trace("skin", line);
}

// The picture's bytes, read bounded; empty when it is no regular file or too big.
QByteArray ReadPictureBytes(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > CSkinFrame::kMaxOwnPictureBytes) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reading one byte past the bound catches a file that grew after the size check.
  QByteArray bytes = file.read(CSkinFrame::kMaxOwnPictureBytes + 1);  // it may have grown since
  if (bytes.size() > CSkinFrame::kMaxOwnPictureBytes) return {};
  return bytes;
}

// The picture in `bytes`, or null when it is none or larger than the bounds.
QImage DecodePicture(QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // The size announced in the header is checked before decoding, so an oversized picture is
  // refused without allocating its pixels. An invalid announced size leaves the decision to the
  // check after reading.
  const QSize announced = reader.size();
  if (announced.isValid() && (announced.width() > CSkinFrame::kMaxOwnPictureSide ||
                              announced.height() > CSkinFrame::kMaxOwnPictureSide))
    return {};
  QImage image = reader.read();
  // The decoded sides are checked again, because the header may give no size or a different one.
  if (image.isNull() || image.width() > CSkinFrame::kMaxOwnPictureSide ||
      image.height() > CSkinFrame::kMaxOwnPictureSide)
    return {};
  return image;
}

bool PictureLoads(const QString& path) {
  QByteArray bytes = ReadPictureBytes(path);
  return !DecodePicture(bytes).isNull();
}

}  // namespace

std::string ImportOwnPicture(const QString& path, const std::filesystem::path& folder) {
  QByteArray bytes = ReadPictureBytes(path);
  const QImage image = DecodePicture(bytes);
  if (image.isNull()) {
    TraceSkin("own picture not usable: " + path.toStdString());
    return {};
  }
  // The PNG is encoded in memory before the folder is touched, so a failed encode leaves no file
  // behind.
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG")) return {};
  if (!EnsurePrivateFolder(folder)) return {};
  // MakeTimestampId is given a predicate reporting whether a candidate id's file already exists,
  // so an existing copy is not overwritten.
  const std::string name = kOwnPicturePrefix + JsonFileStore().MakeTimestampId([&](const std::string& id) {
    return std::filesystem::exists(folder / (kOwnPicturePrefix + id + kOwnPictureSuffix));
  }) + kOwnPictureSuffix;
  // Any result other than 0 from WriteWholeFile gives an empty name.
  if (WriteWholeFile(folder / name, std::string_view(png.constData(), static_cast<size_t>(png.size()))) != 0)
    return {};
  return name;
}

void RemoveOtherOwnPictures(const std::filesystem::path& folder, const std::string& keep) {
  std::error_code error;
  // The error_code overloads make an unreadable folder or entry end the loop or skip the entry
  // instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // Only files named with the own-picture prefix and suffix, other than keep, are candidates.
    if (name == keep || !name.starts_with(kOwnPicturePrefix) || !name.ends_with(kOwnPictureSuffix)) continue;
    // Symlinks and anything that is not a regular file are left alone.
    if (entry.is_regular_file(error) && !entry.is_symlink(error))
      std::filesystem::remove(entry.path(), error);
  }
}

void ApplySkinNotice(CControlUI* root, const SkinChangedParam& notice) {
  if (!root) return;
  if (notice.isColour) {
    // A colour notice clears the picture so the colour shows; a picture notice sets colour 0
    // beneath it.
    root->SetBkColor(QColor::fromRgba(notice.colour));
    root->SetBkImage(QString());
  } else {
    root->SetBkColor(QColor::fromRgba(0));
    root->SetBkImage(QString::fromStdString(notice.image));
  }
}

SkinChangedParam StartupSkinNotice(const SkinRecordFile& file) {
  SkinRecord record = file.Load();
  bool loads = true;
  // Colour and default records count as loading. Own pictures go through the same bounded read and
  // decode as an import; skin images are checked through the resource manager.
  if (record.flags == SkinFlags::kOwnPicture)
    loads = PictureLoads(QString::fromStdString((file.Folder() / record.image).string()));
  else if (record.flags == SkinFlags::kSkinImage)
    loads = !CResourceManager::GetInstance().GetImage(QString::fromStdString(record.image)).isNull();
  if (!loads) {
    TraceSkin("recorded background does not load, the default is shown: " + record.image);
    // Only the returned notice falls back to the default; the record on disk is not rewritten.
    record = SkinRecord{};
  }
  return SkinNoticeOf(record, file.Folder());
}

CSkinFrame::CSkinFrame(QWidget* owner, CControlUI* skinButton, SkinRecordFile record)
    : owner_(owner), skinButton_(skinButton), record_(std::move(record)) {}

CSkinFrame* CSkinFrame::Open(QWidget* owner, CControlUI* skinButton, int dpi, SkinRecordFile record) {
  auto* frame = new CSkinFrame(owner, skinButton, std::move(record));
  // A pop-up: it takes the pointer until a click outside closes it.
  frame->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  // Qt deletes the frame on close, so callers must not keep the pointer beyond that.
  frame->setAttribute(Qt::WA_DeleteOnClose);
  if (!frame->Create(nullptr, QString::fromLatin1(kTitle))) {
    delete frame;
    return nullptr;
  }
  // The layout's size is read before the DPI is set and then scaled here: with a scale of 1.5, a
  // 200 x 150 layout becomes 300 x 225.
  const QSize size96 = frame->size();
  frame->GetManager().SetDPI(dpi);
  const double scale = frame->GetManager().GetScale();
  frame->resize(static_cast<int>(size96.width() * scale + 0.5),
                static_cast<int>(size96.height() * scale + 0.5));
  frame->SetIcon(QStringLiteral("image/logo.svg"));
  if (skinButton) frame->PlaceUnder(skinButton);
  frame->show();
  return frame;
}

void CSkinFrame::PlaceUnder(const CControlUI* button) {
  if (!button) return;
  const QWidget* widget = button->GetWidget();
  // Example: with the button's bottom right at global (800, 120) and a frame 300 wide, the frame
  // moves to (500, 120).
  const QPoint bottomRight = widget->mapToGlobal(QPoint(widget->width(), widget->height()));
  move(bottomRight.x() - width(), bottomRight.y());
}

void CSkinFrame::Choose(const SkinChangedParam& notice, const SkinRecord& record) {
  // Observers update before the record is written, and the save's result is not checked.
  ObserverImpl::GetInstance().Broadcast(notice);
  record_.Save(record);
}

void CSkinFrame::ChooseOwnPicture() {
  QPointer<CSkinFrame> self(this);
  // Copies: the frame may be gone once the dialog returns.
  const QPointer<QWidget> owner = owner_;
  const SkinRecordFile record = record_;
  const int dpi = GetManager().GetDPI();
  // A pop-up would take the dialog's clicks (and close on the first one).
  hide();
  const QString path = ChooseFile(owner, false, CResourceManager::GetInstance().GetText("skin_file_filter"),
                                  QStringLiteral("*.png"));
  if (!path.isEmpty()) {
    const std::string copy = ImportOwnPicture(path, record.Folder());
    if (copy.empty()) {
      ShowMessageBox(owner, QString(), QStringLiteral("skin_picture_unusable"), dpi, true, 1);
    } else {
      const SkinRecord chosen{SkinFlags::kOwnPicture, copy, 0};
      ObserverImpl::GetInstance().Broadcast(SkinNoticeOf(chosen, record.Folder()));
      // Older copies are removed only after the new record is saved, so the file the saved record
      // names is kept.
      if (record.Save(chosen) == 0) RemoveOtherOwnPictures(record.Folder(), copy);
    }
  }
  // The frame is closed only if it still exists; with WA_DeleteOnClose this also deletes it.
  if (self) self->close();
}

void CSkinFrame::Notify(TNotifyUI& msg) {
  if (msg.sType != notify::kClick || !msg.pSender) return;
  CControlUI* sender = msg.pSender;
  const QString name = sender->GetName();
  if (name == "skin_image_btn") {
    const std::string image = sender->GetUserData().toStdString();
    // A picture path that fails IsSkinRelativeImage is ignored without a notice or a save.
    if (!IsSkinRelativeImage(image)) return;
    Choose(SkinChangedParam{0, 0, image}, SkinRecord{SkinFlags::kSkinImage, image, 0});
  } else if (name == "skin_color_btn") {
    // The colour is the clicked button's own background, including its alpha.
    const uint32_t colour = sender->GetBkColor().rgba();
    Choose(SkinChangedParam{1, colour, {}}, SkinRecord{SkinFlags::kColour, {}, colour});
  } else if (name == "skin_color" || name == "skin_image") {
    // "skin_color" shows page 1 and "skin_image" page 0.
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(FindControl("skin_tab")))
      tab->SelectItem(name == "skin_color" ? 1 : 0);
  } else if (name == "skin_reset") {
    // Reset shows the default image and saves a default-constructed record.
    Choose(SkinChangedParam{0, 0, kDefaultSkinImage}, SkinRecord{});
  } else if (name == "skin_Custom") {
    ChooseOwnPicture();
  }
}

}  // namespace korvath
