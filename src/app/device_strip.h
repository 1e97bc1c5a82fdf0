#pragma once
// The device strip and the device lifecycle: building a device's page, strip
// entry and power panel, attaching its command channel when the watcher
// reports a collection, detaching it on removal, moving a mouse or keyboard
// between cable and receiver, and showing or hiding strip entries.
//
// The mouse and keyboard panels are built at start-up, hidden, so they hold
// strip positions 0 and 1; the pad and headset panels are built when such a
// device first arrives. Panels are never destroyed before exit: a removed
// device only hides its entry. Everything here runs on the UI thread.
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices/catalogue.h"

namespace korvath {

class CControlUI;
class CContainerUI;
class CDeviceOptionUI;
class CMorvanixUSBDevice;
class CTabLayoutUI;
class WindowImplBase;

class DeviceStrip {
 public:
  // Reads watch-list entry `index` (the watcher's copy, with bound flag and path).
  using EntryReader = std::function<InterfaceEntry(int index)>;

  DeviceStrip(WindowImplBase& window, EntryReader entryOf);
  DeviceStrip(const DeviceStrip&) = delete;
  DeviceStrip& operator=(const DeviceStrip&) = delete;

  // Builds the panels of the device-type row that the interface row builds
  // (none for the keyboard receiver). Returns the new device object, or null.
  CMorvanixUSBDevice* BuildPanels(int interfaceRow);
  // The mouse and keyboard panels, hidden, at strip positions 0 and 1.
  void BuildInitialPanels();

  void DeviceArrived(int index);
  void DeviceRemoved(int index);
  // A strip entry's presence report (0x0D03): position and present flag.
  void OnPresenceReport(int position, bool present);

  // Show entry at strip position `position`; select it when `select`.
  void ShowEntry(int position, bool show, bool select);
  void HideEntry(int position);
  int ShownCount() const;
  // Entries whose device's command channel is connected.
  int ConnectedCount() const;

  // Called when a shown and selected entry is hidden, before another is
  // chosen: closes the secondary windows and ends a key capture or macro
  // recording (the main window fills it in).
  void SetOnHideSelected(std::function<void()> hook) { onHideSelected_ = std::move(hook); }

  // The entries in strip order and the device lists by class.
  const std::vector<CDeviceOptionUI*>& Entries() const { return entries_; }
  CDeviceOptionUI* EntryAt(int position) const;
  const std::vector<CMorvanixUSBDevice*>& Mice() const { return mice_; }
  const std::vector<CMorvanixUSBDevice*>& Keyboards() const { return keyboards_; }
  const std::vector<CMorvanixUSBDevice*>& MousePads() const { return pads_; }
  const std::vector<CMorvanixUSBDevice*>& Headsets() const { return headsets_; }
  const std::vector<CControlUI*>& PowerPanels() const { return powerPanels_; }
  // Every device object, mice, keyboards, pads, headsets in that order.
  std::vector<CMorvanixUSBDevice*> AllDevices() const;
  // The device of the selected entry, or null.
  CMorvanixUSBDevice* SelectedDevice() const;

  // Every entry arms or disarms its power timer as the window, the entry,
  // the link and the suspension now call for (the main window calls it
  // when it shows, hides or suspends power polling).
  void UpdatePowerPolling();

  // Stops every device's workers (on exit).
  void StopWorkers();

 private:
  void Attach(int index, const InterfaceEntry& entry);
  void AttachCompanion(int index, const InterfaceEntry& entry);
  // Moves the mouse or keyboard of entry `index` to its receiver (toReceiver)
  // or its cable; nothing when it is connected there already.
  void SwitchLink(int index, const InterfaceEntry& entry, bool toReceiver);
  // A device on its receiver whose cable row (`cableRow`) is bound moves to
  // the cable. True when the device is on the cable afterwards.
  bool MoveToPluggedCable(int cableRow);
  // The device list of a kind code (receiver kinds share their device's list).
  std::vector<CMorvanixUSBDevice*>* ListForKind(uint32_t kindCode);
  // The object whose bound interface is catalogue row `row`.
  CMorvanixUSBDevice* DeviceBoundTo(int row);
  // The command row the device of watch-list entry `index` is bound to: the
  // entry's own row, or for a companion the command row of its product and
  // kind; a receiver's row gives way to its partner (the device's cable row).
  int BoundRowFor(int index, const InterfaceEntry& entry) const;
  // The command row of the same product and kind as `entry`.
  static int CommandRowFor(const InterfaceEntry& entry);
  int PositionOf(const CDeviceOptionUI* entry) const;
  CTabLayoutUI* Tab(const char* name) const;

  WindowImplBase& window_;
  EntryReader entryOf_;
  std::vector<CDeviceOptionUI*> entries_;
  std::vector<CMorvanixUSBDevice*> mice_, keyboards_, pads_, headsets_;
  std::vector<CControlUI*> powerPanels_;
  std::function<void()> onHideSelected_;
  std::map<int, std::string> cableTried_;  // cable row -> the path MoveToPluggedCable last tried
};

}  // namespace korvath
