#pragma once
// The program's service on the session bus: the messages it shares with other
// programs (light control, the device-table query, update status, game events
// and the audio-recording program's traffic).
//
// Bus name "com.tarnwell.KorvathQ7", object "/com/tarnwell/KorvathQ7",
// interface "com.tarnwell.KorvathQ7". Each member carries the name under which
// the message was registered on the desktop the program comes from; other
// programs of the family know the messages by those names.
//
//   UpdateStatus(u wParam, i lParam)        "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"
//   signal LightControlChanged(i state)     "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}"
//   RequestLightControl(i state)            "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}"
//   QueryDeviceTable() -> ay                "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}"
//   GameStart / GameEnd / GameKill / GameDeath (u wParam, i lParam)
//                                           "Game_Start", "Game_End", "Game_Kill", "Game_Death"
//   CopyData(u identifier, ay data)         data copies from the audio-recording program
//
// Arguments that cannot apply are answered with the D-Bus error
// "org.freedesktop.DBus.Error.InvalidArgs" and a reason: a Game* wParam
// other than 0, 1, 2 or an lParam that names no effect of the selected
// device; a CopyData identifier other than 1 and 2, or no data. A game event
// while no device is selected is no caller's error: it succeeds and does nothing.
//
// Peers. Programs we talk to own a name on the same bus and offer, at the
// same object path, the interface "com.tarnwell.KorvathQ7.Peer":
//   AudioLightCommand(u command, i argument) "{4695579F-999A-41d4-9FAF-EFFCE93EBE19}"
//   CopyData(u identifier, ay data)          a block of data (the device table is identifier 5)
// The audio-recording program is "com.tarnwell.KorvathQ7.AudioRecord"; the
// device-table tool is "com.tarnwell.KorvathQ7.ZuroZeze".
//
// Everything runs on the thread that created the service (the user-interface
// thread): the host's callbacks are called there. Without a session bus the
// service is simply not available and every send reports false.
#include <QDBusConnection>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/messages.h"

namespace korvath {

class DbusServiceAdaptor;

inline constexpr const char* kDbusServiceName = "com.tarnwell.KorvathQ7";
inline constexpr const char* kDbusObjectPath = "/com/tarnwell/KorvathQ7";
inline constexpr const char* kDbusInterface = "com.tarnwell.KorvathQ7";
inline constexpr const char* kDbusPeerInterface = "com.tarnwell.KorvathQ7.Peer";
inline constexpr const char* kDbusAudioRecordName = "com.tarnwell.KorvathQ7.AudioRecord";
inline constexpr const char* kDbusZuroZezeName = "com.tarnwell.KorvathQ7.ZuroZeze";

// The data-copy identifier of the device table.
inline constexpr uint32_t kDeviceTableCopyId = 5;
inline constexpr size_t kDeviceTableSize = 1024;

// The device-table block: the program version as four 32-bit numbers
// (2, 3, 0, 2), the number of device-type rows, then vendor, product and kind
// code of each row as 32-bit numbers, low byte first; the rest is zero.
std::array<uint8_t, kDeviceTableSize> BuildDeviceTableBlock();

// What the service hands to the program. The main window implements it.
class IDbusServiceHost {
 public:
  virtual ~IDbusServiceHost() = default;
  // "{…BF15}": update status of an outside program, for the settings window.
  virtual void OnUpdateStatus(uint32_t wParam, int32_t lParam) = 0;
  // "{…BF17}": state 1 hands the lighting to this program (true), state 0
  // gives it to the program that asks (false).
  virtual void OnLightControlRequest(bool pcControls) = 0;
  // "Game_Start", "Game_End", "Game_Kill", "Game_Death": `game` is the
  // message identifier of that name (NamedMessage).
  virtual void OnGameMessage(MessageId game, uint32_t wParam, int32_t lParam) = 0;
  // Why a game message with these arguments cannot apply (empty when it
  // can); the caller gets the reason with InvalidArgs. The default knows only
  // the actions; the main window also checks the selected device's effects.
  virtual std::string CheckGameArguments(uint32_t wParam, int32_t lParam) {
    if (wParam > 2) return "wParam must be 0, 1 or 2";
    if (lParam < 0) return "lParam must name an effect (0 or more)";
    return {};
  }
  // A data copy from the audio-recording program: identifier 1 a sound frame,
  // 2 a parameter block (the handler cuts them to its buffers).
  virtual void OnCopyData(uint32_t identifier, const std::vector<uint8_t>& data) = 0;
};

// The buffers data copies go to: identifier 1 a sound frame, 2 a parameter
// block; longer data is cut to the buffer.
inline constexpr size_t kSoundFrameBytes = 2000;
inline constexpr size_t kParameterBlockBytes = 24;
// The bytes of a data copy its handler takes: the data cut to the buffer of
// `identifier`; nothing for an unknown identifier or no data.
std::optional<std::vector<uint8_t>> CutCopyData(uint32_t identifier, const uint8_t* data, size_t size);

// Names on the bus; tests give their own so that they can run side by side.
struct DbusNames {
  QString service = kDbusServiceName;
  QString audioRecord = kDbusAudioRecordName;
  QString zuroZeze = kDbusZuroZezeName;
};

class CDbusService {
 public:
  // The service uses `connection` (the session bus by default); Start()
  // registers it.
  explicit CDbusService(IDbusServiceHost& host, QDBusConnection connection = QDBusConnection::sessionBus(),
                        DbusNames names = DbusNames());
  ~CDbusService();
  CDbusService(const CDbusService&) = delete;
  CDbusService& operator=(const CDbusService&) = delete;

  // Registers the object and takes the bus name. False when there is no bus,
  // the object path is taken or the name belongs to someone else: the
  // service is then "not available" (see Error()) and the program goes on.
  bool Start();
  bool IsAvailable() const { return available_; }
  QString Error() const { return error_; }

  // "{…BF16}": announces that this program controls the device lighting
  // (true) or no longer does (false). At initialisation and on every toggle.
  bool AnnounceLightControl(bool controlled);

  // "{…EBE19}": a command to the audio-recording program; sent only when its
  // name is on the bus. Commands 0 (argument: our process id), 3, 1 at
  // start-up, 2, 4, 5 at exit; 0 to 5 are the program's own business.
  bool SendAudioLightCommand(uint32_t command, int32_t argument = 0);
  // A data copy to the audio-recording program (the colour is identifier 10).
  bool SendAudioCopyData(uint32_t identifier, const std::vector<uint8_t>& data);
  // Whether the audio-recording program is on the bus.
  bool IsAudioRecordPresent() const;

 private:
  friend class DbusServiceAdaptor;
  bool IsPeerPresent(const QString& name) const;
  bool SendToPeer(const QString& name, const QString& member, const QList<QVariant>& arguments);
  // "{…BF18}": the block, also handed to the device-table tool when it is on the bus.
  QByteArray AnswerDeviceTableQuery();

  IDbusServiceHost& host_;
  QDBusConnection connection_;
  DbusNames names_;
  std::unique_ptr<QObject> object_;
  bool available_ = false;
  bool registeredObject_ = false;
  bool registeredName_ = false;
  QString error_;
};

}  // namespace korvath
