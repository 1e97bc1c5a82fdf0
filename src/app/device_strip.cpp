/*
 * Keeps the device strip in step with the hidraw interfaces that come and go. For each interface
 * row it builds a device object once, with its page, power panel and strip entry. As rows arrive
 * and leave, it attaches, switches or detaches that device's command channel and companions.
 * entryOf_ supplies the current state of a row: bound, path and partner. A device with both a
 * cable and a receiver row lives under its cable row, so both ways reach the same object.
 * ShowEntry and HideEntry keep the selected page, the no-device notice and the synchronisation
 * flags consistent with the entries on show.
 */
#include "app/device_strip.h"

#include <QThread>
#include <algorithm>
#include <memory>

#include "app/device_option.h"
#include "common/messages.h"
#include "common/trace.h"
#include "controls/power_panel.h"
#include "devices/pages/device_classes.h"
#include "devices/pages/device_page.h"
#include "ui/containers.h"
#include "ui/dialog_builder.h"
#include "ui/window.h"

namespace korvath {
namespace {

// These control and layout names are looked up in the main window; a missing tab layout or strip
// makes BuildPanels give up before building anything.
constexpr const char* kPowerLayout = "XML\\CustomControlXML\\MpDevicePower.xml";
constexpr const char* kDeviceSwitch = "device_switch";
constexpr const char* kPowerSwitch = "device_power_switch";
constexpr const char* kStrip = "device_select_layout";
constexpr const char* kNoDevice = "No_device_Link";

// The link query after a switch to the receiver: 26 tries, 50 ms apart.
constexpr int kLinkQueryTries = 26;
// SwitchLink's loop pre-increments its counter before the test, so it sleeps on the calling thread
// at most 25 times, about 1250 ms.
constexpr unsigned long kLinkQueryPauseMs = 50;

void TraceStrip(const std::string& line) { Trace("strip", line); }

// A kind the catalogue does not know is not a receiver, cable or link-switching kind.
bool IsReceiverKind(uint32_t kind) {
  const KindTraits* traits = TraitsOfKind(kind);
  return traits && traits->viaReceiver;
}
// The cable form of a device that also has a receiver form.
bool IsCableKind(uint32_t kind) {
  const KindTraits* traits = TraitsOfKind(kind);
  return traits && traits->switchesLink && !traits->viaReceiver;
}
bool SwitchesLink(uint32_t kind) {
  const KindTraits* traits = TraitsOfKind(kind);
  return traits && traits->switchesLink;
}

// Paths and bound state are not compared, so a device matches its row again after a replug gives
// it another node.
bool SameInterface(const InterfaceEntry& a, const InterfaceEntry& b) {
  return a.vendorId == b.vendorId && a.productId == b.productId && a.interfaceNumber == b.interfaceNumber &&
         a.collectionNumber == b.collectionNumber && a.kindCode == b.kindCode && a.role == b.role;
}

// What the strip traces for each family; a kind the catalogue does not know
// counts as a headset.
DeviceFamily FamilyOf(uint32_t kind) { return FamilyOfKind(kind, DeviceFamily::kHeadset); }

// Both trace tables are indexed by family in the order mouse, keyboard, pad, headset, the same
// order as the lists in ListForKind.
const char* ArrivalTrace(uint32_t kind) {
  static const char* const kTraces[] = {"添加一个鼠标设备", "添加一个键盘设备", "添加一个鼠标垫设备", "添加一个鼠标垫设备"};
  return kTraces[static_cast<size_t>(FamilyOf(kind))];
}

const char* RemovalTrace(uint32_t kind) {
  static const char* const kTraces[] = {"鼠标设备丢失", "键盘设备丢失", "鼠标垫设备丢失", "耳机设备丢失"};
  return kTraces[static_cast<size_t>(FamilyOf(kind))];
}

}  // namespace

DeviceStrip::DeviceStrip(WindowImplBase& window, EntryReader entryOf)
    : window_(window), entryOf_(std::move(entryOf)) {}

// Null when the control is missing or is not a tab layout; every caller checks.
CTabLayoutUI* DeviceStrip::Tab(const char* name) const {
  return dynamic_cast<CTabLayoutUI*>(window_.FindControl(name));
}

// Out of range, including the -1 that PositionOf gives for an unknown entry, yields null, so
// ShowEntry and HideEntry then do nothing.
CDeviceOptionUI* DeviceStrip::EntryAt(int position) const {
  return position >= 0 && position < static_cast<int>(entries_.size()) ? entries_[static_cast<size_t>(position)]
                                                                          : nullptr;
}

int DeviceStrip::PositionOf(const CDeviceOptionUI* entry) const {
  auto it = std::find(entries_.begin(), entries_.end(), entry);
  return it == entries_.end() ? -1 : static_cast<int>(it - entries_.begin());
}

// Never null: an unknown kind falls into headsets_ through FamilyOf.
std::vector<CMorvanixUSBDevice*>* DeviceStrip::ListForKind(uint32_t kindCode) {
  std::vector<CMorvanixUSBDevice*>* const lists[] = {&mice_, &keyboards_, &pads_, &headsets_};
  return lists[static_cast<size_t>(FamilyOf(kindCode))];
}

std::vector<CMorvanixUSBDevice*> DeviceStrip::AllDevices() const {
  std::vector<CMorvanixUSBDevice*> all;
  for (const auto* list : {&mice_, &keyboards_, &pads_, &headsets_}) all.insert(all.end(), list->begin(), list->end());
  return all;
}

// The first shown and selected entry in strip order, or null when there is none.
CMorvanixUSBDevice* DeviceStrip::SelectedDevice() const {
  for (CDeviceOptionUI* entry : entries_)
    if (entry->IsShown() && entry->IsSelected()) return entry->GetDevice();
  return nullptr;
}

// Only the family list of the row's kind is searched, and a device matches through SameInterface
// against the interface it was bound to.
CMorvanixUSBDevice* DeviceStrip::DeviceBoundTo(int row) {
  if (row < 0 || row >= kInterfaceRowCount) return nullptr;
  const InterfaceEntry& wanted = InterfaceTable()[static_cast<size_t>(row)];
  for (CMorvanixUSBDevice* device : *ListForKind(wanted.kindCode))
    if (SameInterface(device->GetInterface(), wanted)) return device;
  return nullptr;
}

int DeviceStrip::CommandRowFor(const InterfaceEntry& entry) {
  return FindInterfaceRow(entry.vendorId, entry.productId, entry.kindCode, kRoleCommand);
}

// Worked: a companion row maps to the command row of its vendor, product and kind. A command row
// of a receiver kind maps to its partner, the cable row, or to -1 without one. Any other command
// row maps to itself.
int DeviceStrip::BoundRowFor(int index, const InterfaceEntry& entry) const {
  const int row = entry.role == kRoleCommand ? index : CommandRowFor(entry);
  if (row < 0 || row >= kInterfaceRowCount) return -1;
  // A device reached through its receiver stays bound to its cable row, so
  // the receiver's companion must look there too, or it would build a second
  // page for a device that already has one.
  const InterfaceEntry& command = InterfaceTable()[static_cast<size_t>(row)];
  if (IsReceiverKind(command.kindCode)) return command.hasPartner ? command.partnerRow : -1;
  return row;
}

// ---- building

CMorvanixUSBDevice* DeviceStrip::BuildPanels(int interfaceRow) {
  // An interface row without a panel row builds nothing.
  const int typeRow = PanelRowForInterface(interfaceRow);
  if (typeRow < 0) return nullptr;
  const DeviceTypeEntry& type = DeviceTypeTable()[static_cast<size_t>(typeRow)];
  const DeviceLayoutEntry& layout = DeviceLayoutTable()[static_cast<size_t>(typeRow)];
  CTabLayoutUI* pages = Tab(kDeviceSwitch);
  CTabLayoutUI* powers = Tab(kPowerSwitch);
  auto* strip = dynamic_cast<CContainerUI*>(window_.FindControl(kStrip));
  if (!pages || !powers || !strip) {
    TraceStrip("the main layout lacks the device strip or its tab layouts");
    return nullptr;
  }

  // Everything is built before anything is added, so a failed build leaves
  // the window as it was.
  std::unique_ptr<CControlUI> power(CDialogBuilder().Create(kPowerLayout, &window_, &window_.GetManager()));
  auto entry = std::make_unique<CDeviceOptionUI>();
  CControlUI* entryContent = CDialogBuilder().Create(type.optionLayout, &window_, &window_.GetManager());
  if (entryContent) entry->Add(entryContent);
  std::unique_ptr<CControlUI> built(CDialogBuilder().Create(layout.deviceLayout, &window_, &window_.GetManager()));
  if (!power || !entryContent || !built) {
    TraceStrip(std::string("cannot build the panels of ") + type.typeName);
    return nullptr;
  }
  // The layout's root is normally the device object itself; a layout with
  // another root is wrapped in the device class of the row.
  std::unique_ptr<CMorvanixUSBDevice> device(dynamic_cast<CMorvanixUSBDevice*>(built.get()));
  if (device) {
    // device and built point at the same object; releasing built leaves device its only owner.
    built.release();
  } else {
    const KindTraits* traits = TraitsOfKind(type.kindCode);
    // The device class comes from the kind's element name. An unknown kind or a failed creation
    // returns null, and built frees the layout.
    device.reset(traits ? CreateDeviceObject(traits->elementName) : nullptr);
    if (!device) return nullptr;
    device->Add(built.release());
  }

  // The power panel.
  CControlUI* powerPanel = power.release();
  // Added before SetPowerLayout below, which takes powers->GetCount() - 1 as this panel's index;
  // pages->Add and BindTabLayout follow the same order.
  powers->Add(powerPanel);
  if (auto* panel = dynamic_cast<CMpDevicePowerUI*>(powerPanel))
    panel->SetPowerDeviceType(static_cast<int>(type.kindCode), static_cast<int>(type.subCode));
  powerPanels_.push_back(powerPanel);

  // The device object: the catalogue row gives its counts, flags, names and
  // layout; then it binds its page controls.
  CMorvanixUSBDevice* object = device.release();
  pages->Add(object);
  object->SetMainWindow(&window_);
  object->ConfigureFromRow(typeRow);
  object->SetPowerPanel(powerPanel);
  object->BindInterface(InterfaceTable()[static_cast<size_t>(interfaceRow)]);
  object->InitDevicePanel();
  // From here on DeviceBoundTo finds the object, so DeviceArrived builds no second page for the
  // same row.
  ListForKind(type.kindCode)->push_back(object);

  // The strip entry, hidden until the device is attached.
  CDeviceOptionUI* option = entry.release();
  strip->Add(option);
  // BindChildren needs the option layout already added to the entry; SetSynchronised and SetIcons
  // then work on the controls it found.
  option->BindChildren();
  option->SetSynchronised(false);
  option->SetGroup(type.optionGroup);
  option->BindTabLayout(kDeviceSwitch, pages->GetCount() - 1);
  option->SetPowerLayout(type.powerLayoutName, powers->GetCount() - 1);
  // The sub code is always 0 here, so a pad starts with the "hard_mp" icons.
  option->SetIcons(type.kindCode, 0);
  // Hidden until Attach or a presence report shows it.
  option->Show(false);
  option->SetNameText(QString::fromUtf8(type.typeName));
  option->BindDevice(object);
  if (InterfaceTable()[static_cast<size_t>(interfaceRow)].hasPartner)
    option->SetCableCheck([this, interfaceRow] { return MoveToPluggedCable(interfaceRow); });
  entries_.push_back(option);
  return object;
}

void DeviceStrip::BuildInitialPanels() {
  // The mouse and keyboard pages exist from start-up, before any device arrives; a type row
  // without a command interface row is skipped.
  for (int typeRow : {kMouseRow, kKeyboardRow}) {
    const DeviceTypeEntry& type = DeviceTypeTable()[static_cast<size_t>(typeRow)];
    const int row = FindInterfaceRow(static_cast<uint16_t>(type.vendorId), static_cast<uint16_t>(type.productId),
                                     static_cast<uint16_t>(type.kindCode), kRoleCommand);
    if (row >= 0) BuildPanels(row);
  }
}

// ---- arrival and removal

void DeviceStrip::DeviceArrived(int index) {
  if (index < 0 || index >= kInterfaceRowCount) return;
  // Copied, so the checks below all use one snapshot of the row.
  const InterfaceEntry entry = entryOf_(index);
  TraceStrip(ArrivalTrace(entry.kindCode));
  const int boundRow = BoundRowFor(index, entry);
  // Panels are built on the first arrival that needs them; e.g. a receiver's arrival builds them
  // under the cable row when no device is bound there yet.
  if (boundRow >= 0 && !DeviceBoundTo(boundRow)) BuildPanels(boundRow);
  if (entry.role == kRoleCommand)
    Attach(index, entry);
  else
    AttachCompanion(index, entry);
}

void DeviceStrip::Attach(int index, const InterfaceEntry& entry) {
  if (entry.hasPartner) {
    const InterfaceEntry partner = entryOf_(entry.partnerRow);
    // The partner is bound and points back here, so the device is already attached the other way.
    // A cable arriving switches to itself; a receiver arriving leaves the cable in use.
    if (partner.bound && partner.hasPartner && partner.partnerRow == index) {
      // Already attached the other way: a cable takes over from the receiver.
      if (IsCableKind(entry.kindCode)) SwitchLink(index, entry, false);
      return;
    }
  }
  const int boundRow = BoundRowFor(index, entry);
  CMorvanixUSBDevice* device = DeviceBoundTo(boundRow);
  if (!device) return;
  // A channel that is already connected is not reopened; the entry is still shown and the connect
  // timer restarted.
  if (!device->GetCommandChannel().IsConnected()) {
    int error = 0;
    if (!device->Core().AttachCommand(entry.devicePath, IsReceiverKind(entry.kindCode),
                                      SwitchesLink(entry.kindCode), &error)) {
      TraceStrip("cannot open " + entry.devicePath + " (errno " + std::to_string(error) + ")");
      return;
    }
    // Rebinds to the bound row's entry as entryOf_ reports it now, which for a receiver is the
    // cable row.
    device->BindInterface(entryOf_(boundRow));
  }
  auto* option = dynamic_cast<CDeviceOptionUI*>(device->GetOptionEntry());
  if (!option) return;
  // A device reached through its receiver stays hidden here until the connect timer's link check
  // reports it present. The first entry shown is also selected.
  if (!IsReceiverKind(entry.kindCode)) ShowEntry(PositionOf(option), true, ShownCount() == 0);
  option->StartConnectTimer();
}

void DeviceStrip::AttachCompanion(int index, const InterfaceEntry& entry) {
  if (CMorvanixUSBDevice* device = DeviceBoundTo(BoundRowFor(index, entry))) {
    // A companion that fails to open is only traced; the command channel stays as it is.
    if (!device->AttachCompanion(entry)) TraceStrip("cannot open the companion " + entry.devicePath);
  }
}

void DeviceStrip::DeviceRemoved(int index) {
  if (index < 0 || index >= kInterfaceRowCount) return;
  const InterfaceEntry entry = entryOf_(index);
  TraceStrip(RemovalTrace(entry.kindCode));
  // A companion leaving detaches just that companion from its device.
  if (entry.role != kRoleCommand) {
    if (CMorvanixUSBDevice* device = DeviceBoundTo(BoundRowFor(index, entry))) device->DetachCompanion(entry);
    return;
  }
  // A partner that is still bound means the device is reachable the other way. A cable leaving
  // moves the device to the receiver; a receiver leaving while the cable is bound changes nothing.
  if (entry.hasPartner && entryOf_(entry.partnerRow).bound) {
    // Still reachable the other way: a cable mouse or keyboard goes on through its receiver.
    if (IsCableKind(entry.kindCode)) SwitchLink(index, entry, true);
    return;
  }
  CMorvanixUSBDevice* device = DeviceBoundTo(BoundRowFor(index, entry));
  if (!device) return;
  // The device object, its page and its entry are kept; a later arrival finds them through
  // DeviceBoundTo and reattaches.
  device->Core().DetachCommand();
  if (auto* option = dynamic_cast<CDeviceOptionUI*>(device->GetOptionEntry())) {
    // Timers stop before the entry is hidden, so no connect or power timer runs for the detached
    // channel.
    option->StopTimers();
    HideEntry(PositionOf(option));
  }
}

bool DeviceStrip::MoveToPluggedCable(int cableRow) {
  const InterfaceEntry cable = entryOf_(cableRow);
  // Only a bound cable row with a path, for a device now on its receiver, qualifies; anything else
  // returns false and the link watch goes on.
  if (!IsCableKind(cable.kindCode) || !cable.bound || cable.devicePath.empty()) return false;
  CMorvanixUSBDevice* device = DeviceBoundTo(cableRow);
  if (!device || device->GetCommandChannel().wireless.load() == 0) return false;
  // One try per plugged cable: a cable that cannot be opened is not tried
  // again every few seconds at the cost of the working receiver.
  std::string& tried = cableTried_[cableRow];
  // Worked: a cable node that fails to open is recorded here. Later watches skip it until a replug
  // gives the row another path, which is then tried once.
  if (tried == cable.devicePath) return false;
  tried = cable.devicePath;
  TraceStrip("the cable is plugged while the receiver is in use: switch to the cable");
  SwitchLink(cableRow, cable, false);
  // Success is read from the channel: the result is true only when the channel no longer goes
  // through the receiver.
  return device->GetCommandChannel().wireless.load() == 0;
}

void DeviceStrip::SwitchLink(int index, const InterfaceEntry& entry, bool toReceiver) {
  // Roles follow the kind of the event's row: seen from a cable row the partner is the receiver,
  // and seen from a receiver row the partner is the cable.
  const int cableRow = IsCableKind(entry.kindCode) ? index : entry.partnerRow;
  const int receiverRow = IsCableKind(entry.kindCode) ? entry.partnerRow : index;
  // The device lives under the cable row in both cases.
  CMorvanixUSBDevice* device = DeviceBoundTo(cableRow);
  if (!device) return;
  auto* option = dynamic_cast<CDeviceOptionUI*>(device->GetOptionEntry());
  CommandChannel& channel = device->GetCommandChannel();
  // The event says where to go (a cable came: the cable; the cable went: the
  // receiver), never the way in use now: after fast replugs a switch that
  // failed leaves the channel on a way that is gone, and flipping from there
  // would take the device away from a cable that is plugged.
  const InterfaceEntry target = entryOf_(toReceiver ? receiverRow : cableRow);
  if (!target.bound || target.devicePath.empty()) {
    // The other way went in the meantime: its own removal detaches the device.
    TraceStrip(std::string("no ") + (toReceiver ? "receiver" : "cable") + " to switch to");
    return;
  }
  // The device counts as already on the target only when the channel is connected, on the
  // requested way, and through the target's own node.
  const bool onTarget = channel.IsConnected() && (channel.wireless.load() != 0) == toReceiver &&
                        (toReceiver ? channel.receiver.path() : channel.cable.path()) == target.devicePath;
  if (onTarget) return;  // already there: nothing to switch
  int error = 0;
  // On failure nothing further runs after the trace.
  if (!device->Core().SwitchCommand(target.devicePath, toReceiver, &error)) {
    TraceStrip("cannot switch to " + target.devicePath + " (errno " + std::to_string(error) + ")");
    return;
  }
  if (toReceiver) {
    if (device->GetShowsPower()) {
      int tries = 0;
      // Blocks this thread until the receiver reports the device linked or the tries run out; the
      // power poll after the loop runs either way.
      while (device->IsLinked() != 1 && ++tries < kLinkQueryTries) {
        TraceStrip("获取2.4G模式失败");
        QThread::msleep(kLinkQueryPauseMs);
      }
      TraceStrip("获取2");
      device->PollPowerStatus();
    }
    // The link watch takes over presence on the receiver way, first after 2000 ms.
    if (option) option->StartLinkWatch(2000);
  } else {
    if (option) {
      // On the cable, the connect timer reads the device again, and the entry is reported present
      // at once.
      option->StartConnectTimer();
      option->ReportPresence(true);
    }
    if (device->GetShowsPower()) device->PollPowerStatus();
  }
}

// ---- showing and hiding entries

void DeviceStrip::OnPresenceReport(int position, bool present) {
  CDeviceOptionUI* entry = EntryAt(position);
  if (!entry) return;
  // An absent report hides the entry. A present report shows a hidden entry, selecting it only
  // when no other entry is on show, and leaves a shown entry alone.
  if (!present) {
    TraceStrip("2.4gcesvdfherhue 1");
    HideEntry(position);
  } else if (!entry->IsShown()) {
    ShowEntry(position, true, ShownCount() == 0);
  }
}

void DeviceStrip::ShowEntry(int position, bool show, bool select) {
  CDeviceOptionUI* entry = EntryAt(position);
  if (!entry) return;
  entry->Show(show);
  CTabLayoutUI* pages = Tab(kDeviceSwitch);
  CTabLayoutUI* powers = Tab(kPowerSwitch);
  if (select) {
    // Selecting switches the page tab to the entry's page and the power tab to its panel, or hides
    // the power tab when the entry has none.
    if (pages) pages->SelectItem(entry->GetBoundIndex());
    if (powers) {
      if (entry->GetPowerIndex() < 0) {
        powers->SetVisible(false);
      } else {
        powers->SetVisible(true);
        powers->SelectItem(entry->GetPowerIndex());
      }
    }
    entry->Select();
  }
  // The counts are taken after this entry's change, so they already include it.
  int shown = 0, shownSynchronised = 0;
  for (CDeviceOptionUI* e : entries_) {
    if (!e->IsShown()) continue;
    ++shown;
    if (e->IsSynchronised()) ++shownSynchronised;
  }
  if (CControlUI* noDevice = window_.FindControl(kNoDevice)) noDevice->SetVisible(shown == 0);
  // With nothing shown, both tabs go back to their first item.
  if (shown == 0) {
    if (powers) powers->SelectItem(0);
    if (pages) pages->SelectItem(0);
  }
  // The same-effect choice of the lighting panel needs two devices on show.
  for (CMorvanixUSBDevice* device : AllDevices())
    if (IDeviceLightPanel* panel = device->GetLightPanel()) panel->SetSameEffectAllowed(shown > 1);
  // With one device on show or none, every device's synchronised flag is cleared.
  if (shown <= 1)
    for (CMorvanixUSBDevice* device : AllDevices()) device->SetSynchronised(false);
  // Fewer than two synchronised entries on show clear every entry's mark. Worked: two synchronised
  // entries with one hidden gives 1, so the remaining one is cleared too.
  if (shownSynchronised <= 1)
    for (CDeviceOptionUI* e : entries_) e->SetSynchronised(false);
}

void DeviceStrip::HideEntry(int position) {
  CDeviceOptionUI* entry = EntryAt(position);
  if (!entry) return;
  int next = -1;
  // Only a shown, selected entry hands on the selection, to the first other shown entry in strip
  // order; hiding an unselected entry keeps the current selection.
  if (entry->IsShown() && entry->IsSelected()) {
    if (onHideSelected_) onHideSelected_();
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i)
      if (i != position && entries_[static_cast<size_t>(i)]->IsShown()) {
        next = i;
        break;
      }
  }
  // Hidden before the next entry is selected, so the counts in the second ShowEntry already leave
  // it out.
  ShowEntry(position, false, false);
  if (next >= 0) ShowEntry(next, true, true);
}

int DeviceStrip::ShownCount() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](auto* e) { return e->IsShown(); }));
}

// Counts shown entries whose device's command channel is open; a shown entry without a device is
// not counted.
int DeviceStrip::ConnectedCount() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](CDeviceOptionUI* e) {
    return e->IsShown() && e->GetDevice() && e->GetDevice()->GetCommandChannel().IsConnected();
  }));
}

void DeviceStrip::UpdatePowerPolling() {
  // Each entry re-evaluates its own conditions and arms or disarms its power timer.
  for (CDeviceOptionUI* entry : entries_) entry->UpdatePowerPolling();
}

void DeviceStrip::StopWorkers() {
  // Timers stop before the workers, so no timer hands new work to a device whose workers are
  // stopping.
  for (CDeviceOptionUI* entry : entries_) entry->StopTimers();
  for (CMorvanixUSBDevice* device : AllDevices()) device->StopWorkers();
}

}  // namespace korvath
