/*
 * Puts the program on the session bus and relays its traffic. CDbusService owns a plain QObject
 * that carries a DbusServiceAdaptor. Once Start has registered that object and taken the bus name,
 * each call on the interface lands in an adaptor slot. The slot checks its arguments, answers a
 * bad call with an InvalidArgs error and passes a good one to the IDbusServiceHost. Outgoing
 * traffic (the light-control signal, audio commands and data copies, the device-table block) is
 * sent only after Start has succeeded, and to a peer only while that peer's name is registered.
 */
#include "app/dbus_service.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <algorithm>

#include "common/trace.h"
#include "devices/catalogue.h"

namespace korvath {
namespace {

// The program's version as the device-table tool reads it.
constexpr std::array<uint32_t, 4> kProgramVersion = {2, 3, 0, 2};

// Stores `value` low byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01.
void PutLe32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

void TraceBus(const std::string& line) {
  Trace("dbus", line);
}

}  // namespace

std::array<uint8_t, kDeviceTableSize> BuildDeviceTableBlock() {
  // The block starts zeroed, so bytes past the last row stay 0. `put` packs values with no gaps:
  // the version takes bytes 0-15, the row count 16-19, and row i bytes 20+12i to 31+12i. With two
  // rows the data ends at byte 43.
  std::array<uint8_t, kDeviceTableSize> block{};
  size_t at = 0;
  auto put = [&](uint32_t value) {
    PutLe32(block.data() + at, value);
    at += 4;
  };
  for (uint32_t part : kProgramVersion) put(part);
  put(static_cast<uint32_t>(kDeviceTypeRowCount));
  for (const DeviceTypeEntry& row : DeviceTypeTable()) {
    put(row.vendorId);
    put(row.productId);
    put(row.kindCode);
  }
  return block;
}

std::optional<std::vector<uint8_t>> CutCopyData(uint32_t identifier, const uint8_t* data, size_t size) {
  // Identifier 1 allows 2000 bytes and 2 allows 24. Any other identifier leaves the buffer at 0
  // and gives nothing, as do empty or null data. For identifier 2, 30 bytes give the first 24 and
  // 10 bytes give all 10.
  size_t buffer = 0;
  if (identifier == 1)
    buffer = kSoundFrameBytes;
  else if (identifier == 2)
    buffer = kParameterBlockBytes;
  if (buffer == 0 || size == 0 || !data) return std::nullopt;
  return std::vector<uint8_t>(data, data + std::min(size, buffer));
}

// The object other programs call. Its slots are the interface's methods; the
// introspection data names, beside each member, the message it carries.
class DbusServiceAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.tarnwell.KorvathQ7")
  Q_CLASSINFO("D-Bus Introspection",
              "  <interface name=\"com.tarnwell.KorvathQ7\">\n"
              "    <method name=\"UpdateStatus\">\n"
              "      <annotation name=\"com.tarnwell.KorvathQ7.RegisteredName\" "
              "value=\"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}\"/>\n"
              "      <arg name=\"wParam\" type=\"u\" direction=\"in\"/>\n"
              "      <arg name=\"lParam\" type=\"i\" direction=\"in\"/>\n"
              "    </method>\n"
              "    <signal name=\"LightControlChanged\">\n"
              "      <annotation name=\"com.tarnwell.KorvathQ7.RegisteredName\" "
              "value=\"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}\"/>\n"
              "      <arg name=\"state\" type=\"i\"/>\n"
              "    </signal>\n"
              "    <method name=\"RequestLightControl\">\n"
              "      <annotation name=\"com.tarnwell.KorvathQ7.RegisteredName\" "
              "value=\"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}\"/>\n"
              "      <arg name=\"state\" type=\"i\" direction=\"in\"/>\n"
              "    </method>\n"
              "    <method name=\"QueryDeviceTable\">\n"
              "      <annotation name=\"com.tarnwell.KorvathQ7.RegisteredName\" "
              "value=\"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}\"/>\n"
              "      <arg name=\"block\" type=\"ay\" direction=\"out\"/>\n"
              "    </method>\n"
              "    <method name=\"GameStart\">\n"
              "      <annotation name=\"com.tarnwell.KorvathQ7.RegisteredName\" value=\"Game_Start\"/>\n"
              "      <arg name=\"wParam\" type=\"u\" direction=\"in\"/>\n"
              "      <arg name=\"lParam\" type=\"i\" direction=\"in\"/>\n"
              "    </method>\n"
              "    <method name=\"GameEnd\">\n"
              "      <annotation name=\"com.tarnwell.KorvathQ7.RegisteredName\" value=\"Game_End\"/>\n"
              "      <arg name=\"wParam\" type=\"u\" direction=\"in\"/>\n"
              "      <arg name=\"lParam\" type=\"i\" direction=\"in\"/>\n"
              "    </method>\n"
              "    <method name=\"GameKill\">\n"
              "      <annotation name=\"com.tarnwell.KorvathQ7.RegisteredName\" value=\"Game_Kill\"/>\n"
              "      <arg name=\"wParam\" type=\"u\" direction=\"in\"/>\n"
              "      <arg name=\"lParam\" type=\"i\" direction=\"in\"/>\n"
              "    </method>\n"
              "    <method name=\"GameDeath\">\n"
              "      <annotation name=\"com.tarnwell.KorvathQ7.RegisteredName\" value=\"Game_Death\"/>\n"
              "      <arg name=\"wParam\" type=\"u\" direction=\"in\"/>\n"
              "      <arg name=\"lParam\" type=\"i\" direction=\"in\"/>\n"
              "    </method>\n"
              "    <method name=\"CopyData\">\n"
              "      <arg name=\"identifier\" type=\"u\" direction=\"in\"/>\n"
              "      <arg name=\"data\" type=\"ay\" direction=\"in\"/>\n"
              "    </method>\n"
              "  </interface>\n")

 public:
  // The adaptor becomes a child of `parent` and is deleted with it. Every slot reaches the host
  // and the connection through `service`.
  DbusServiceAdaptor(QObject* parent, CDbusService& service)
      : QDBusAbstractAdaptor(parent), service_(service) {}

 public slots:
  // "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}"
  void UpdateStatus(uint wParam, int lParam) { service_.host_.OnUpdateStatus(wParam, lParam); }

  // "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}" (sent with wParam 1): 0 releases, 1 takes.
  void RequestLightControl(int state, const QDBusMessage& message) {
    // Qt passes the incoming call in a slot's trailing QDBusMessage and leaves it out of the D-Bus
    // signature. Only 0 and 1 are accepted; anything else is refused before the host is called.
    if (state != 0 && state != 1) {
      Refuse(message, QStringLiteral("state must be 0 or 1"));
      return;
    }
    service_.host_.OnLightControlRequest(state == 1);
  }

  // "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}"
  QByteArray QueryDeviceTable() { return service_.AnswerDeviceTableQuery(); }

  // "Game_Start", "Game_End", "Game_Kill", "Game_Death": one handler for all four.
  void GameStart(uint wParam, int lParam, const QDBusMessage& message) {
    Game(msgname::kGameStart, wParam, lParam, message);
  }
  void GameEnd(uint wParam, int lParam, const QDBusMessage& message) {
    Game(msgname::kGameEnd, wParam, lParam, message);
  }
  void GameKill(uint wParam, int lParam, const QDBusMessage& message) {
    Game(msgname::kGameKill, wParam, lParam, message);
  }
  void GameDeath(uint wParam, int lParam, const QDBusMessage& message) {
    Game(msgname::kGameDeath, wParam, lParam, message);
  }

  // Data copies of the audio-recording program (identifier 1 sound frame, 2
  // parameter block), cut to their buffers before they are copied.
  void CopyData(uint identifier, const QByteArray& data, const QDBusMessage& message) {
    std::optional<std::vector<uint8_t>> bytes = CutCopyData(
        identifier, reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
    if (!bytes) {
      // The reason tells the two refusals apart: a known identifier without bytes gets "no data",
      // and any other identifier gets the identifier rule.
      Refuse(message, identifier == 1 || identifier == 2 ? QStringLiteral("no data")
                                                         : QStringLiteral("identifier must be 1 or 2"));
      return;
    }
    service_.host_.OnCopyData(identifier, *bytes);
  }

 private:
  // Marking the reply delayed stops Qt D-Bus from sending its own empty success reply when the
  // slot returns. The caller therefore gets only this InvalidArgs error carrying `reason`.
  void Refuse(const QDBusMessage& message, const QString& reason) {
    TraceBus(message.member().toStdString() + " refused: " + reason.toStdString());
    message.setDelayedReply(true);
    service_.connection_.send(message.createErrorReply(QDBusError::InvalidArgs, reason));
  }

  void Game(std::string_view name, uint wParam, int lParam, const QDBusMessage& message) {
    // The host decides what is acceptable. With an empty reason, the event goes on as the message
    // identifier that NamedMessage gives for `name`.
    const std::string reason = service_.host_.CheckGameArguments(wParam, lParam);
    if (!reason.empty()) {
      Refuse(message, QString::fromStdString(reason));
      return;
    }
    service_.host_.OnGameMessage(NamedMessage(name), wParam, lParam);
  }

  CDbusService& service_;
};

// `host` is kept by reference and must outlive the service. Nothing touches the bus until Start is
// called.
CDbusService::CDbusService(IDbusServiceHost& host, QDBusConnection connection, DbusNames names)
    : host_(host), connection_(std::move(connection)), names_(std::move(names)) {}

CDbusService::~CDbusService() {
  // Only what Start actually registered is undone: the bus name first, then the object path.
  if (registeredName_) connection_.unregisterService(names_.service);
  if (registeredObject_) connection_.unregisterObject(kDbusObjectPath);
}

bool CDbusService::Start() {
  // Once Start has succeeded, repeated calls do nothing. After a failed call, the parts that
  // worked are kept: a retry builds no second adaptor and, if the object is already registered,
  // only tries the bus name again.
  if (available_) return true;
  if (!connection_.isConnected()) {
    error_ = QStringLiteral("no session bus: ") + connection_.lastError().message();
    TraceBus("D-Bus service not available: " + error_.toStdString());
    return false;
  }
  if (!object_) {
    object_ = std::make_unique<QObject>();
    new DbusServiceAdaptor(object_.get(), *this);  // owned by object_
  }
  if (!registeredObject_) {
    // ExportAdaptors publishes the adaptor's interface, as its introspection data describes it,
    // rather than the plain QObject's members.
    registeredObject_ =
        connection_.registerObject(kDbusObjectPath, object_.get(), QDBusConnection::ExportAdaptors);
    if (!registeredObject_) {
      error_ = QStringLiteral("object path taken: ") + kDbusObjectPath;
      TraceBus("D-Bus service not available: " + error_.toStdString());
      return false;
    }
  }
  // A failure here leaves the object registered and available_ false, so every send still reports
  // false.
  registeredName_ = connection_.registerService(names_.service);
  if (!registeredName_) {
    error_ = QStringLiteral("bus name not ours: ") + names_.service + QStringLiteral(" (") +
             connection_.lastError().message() + QStringLiteral(")");
    TraceBus("D-Bus service not available: " + error_.toStdString());
    return false;
  }
  available_ = true;
  error_.clear();
  return true;
}

bool CDbusService::AnnounceLightControl(bool controlled) {
  if (!available_) return false;
  // The signal goes out from our object path on our interface, with state 1 for controlled and 0
  // for not.
  QDBusMessage signal = QDBusMessage::createSignal(kDbusObjectPath, kDbusInterface, "LightControlChanged");
  signal << (controlled ? 1 : 0);
  return connection_.send(signal);
}

bool CDbusService::IsPeerPresent(const QString& name) const {
  // isServiceRegistered asks the bus and waits for the answer. A failed call counts as absent, the
  // same as a name nobody owns.
  if (!available_ || !connection_.interface()) return false;
  QDBusReply<bool> reply = connection_.interface()->isServiceRegistered(name);
  return reply.isValid() && reply.value();
}

bool CDbusService::IsAudioRecordPresent() const {
  return IsPeerPresent(names_.audioRecord);
}

bool CDbusService::SendToPeer(const QString& name, const QString& member, const QList<QVariant>& arguments) {
  if (!IsPeerPresent(name)) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(name, kDbusObjectPath, kDbusPeerInterface, member);
  // The bus is not asked to start a missing peer, so the call reaches only a program that is
  // already running.
  call.setAutoStartService(false);
  call.setArguments(arguments);
  // Not waited for: messages to one peer arrive in the order they were sent.
  return connection_.send(call);
}

bool CDbusService::SendAudioLightCommand(uint32_t command, int32_t argument) {
  return SendToPeer(names_.audioRecord, "AudioLightCommand",
                    {QVariant::fromValue<uint>(command), QVariant::fromValue<int>(argument)});
}

bool CDbusService::SendAudioCopyData(uint32_t identifier, const std::vector<uint8_t>& data) {
  // The vector's bytes are copied into a QByteArray so that they go out as D-Bus type ay, after
  // the identifier as u.
  QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
  return SendToPeer(names_.audioRecord, "CopyData", {QVariant::fromValue<uint>(identifier), bytes});
}

QByteArray CDbusService::AnswerDeviceTableQuery() {
  // A fresh block is built for each query. The caller always gets its 1024 bytes, whether or not
  // the device-table tool was reached.
  const std::array<uint8_t, kDeviceTableSize> block = BuildDeviceTableBlock();
  QByteArray bytes(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
  // The same bytes go to the tool as data copy 5. When the tool's name is not on the bus, the send
  // is skipped and only traced.
  if (!SendToPeer(names_.zuroZeze, "CopyData", {QVariant::fromValue<uint>(kDeviceTableCopyId), bytes}))
    TraceBus("device-table tool not on the bus; the block goes only to the caller");
  return bytes;
}

}  // namespace korvath

#include "dbus_service.moc"
