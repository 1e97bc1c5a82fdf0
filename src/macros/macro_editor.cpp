#include "macros/macro_editor.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "profiles/key_vocabulary.h"

namespace korvath {
namespace {

uint32_t SteadyMilliseconds() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A row of MacroMouseTable as an event (delay left to the caller).
MacroEvent EventOfMouseRow(const MacroMouseRow& row, uint8_t button) {
  return MacroEvent::Make((row.typeByte & 0x80) != 0, static_cast<uint8_t>(row.typeByte & 0x7F), button, 0);
}

}  // namespace

std::string ShownDelayText(const MacroEvent& event) {
  return std::to_string(std::clamp<int64_t>(event.Delay(), 0, kMacroDelayShownMax));
}

MacroEditor::MacroEditor(Clock clock) : clock_(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {}

void MacroEditor::Select(int row) {
  selected_ = row >= 0 && row < RowCount() ? row : -1;
}

void MacroEditor::Load(const std::vector<MacroEvent>& events) {
  rows_.clear();
  rows_.reserve(events.size());
  for (const MacroEvent& event : events) rows_.push_back({event, ShownDelayText(event)});
  selected_ = -1;
}

void MacroEditor::Clear() {
  rows_.clear();
  selected_ = -1;
}

void MacroEditor::SetDelayText(int row, const std::string& text) {
  if (row >= 0 && row < RowCount()) rows_[static_cast<std::size_t>(row)].delayText = text;
}

std::vector<MacroRow> MacroEditor::StoreRows() const {
  std::vector<MacroRow> rows;
  rows.reserve(rows_.size());
  for (const MacroEditorRow& row : rows_)
    rows.push_back({row.event, std::wstring(row.delayText.begin(), row.delayText.end())});
  return rows;
}

void MacroEditor::TakeSavedRows(const std::vector<MacroRow>& saved) {
  for (std::size_t i = 0; i < saved.size() && i < rows_.size(); ++i) {
    if (!saved[i].event) break;
    rows_[i].event = *saved[i].event;
    rows_[i].delayText.assign(saved[i].delayText.begin(), saved[i].delayText.end());
  }
}

bool MacroEditor::MoveUp() {
  if (selected_ <= 0) return false;
  std::swap(rows_[static_cast<std::size_t>(selected_)], rows_[static_cast<std::size_t>(selected_ - 1)]);
  --selected_;
  return true;
}

bool MacroEditor::MoveDown() {
  if (selected_ < 0 || selected_ >= RowCount() - 1) return false;
  std::swap(rows_[static_cast<std::size_t>(selected_)], rows_[static_cast<std::size_t>(selected_ + 1)]);
  ++selected_;
  return true;
}

bool MacroEditor::MoveToTop() {
  if (selected_ <= 0) return false;
  auto it = rows_.begin() + selected_;
  std::rotate(rows_.begin(), it, it + 1);
  selected_ = 0;
  return true;
}

bool MacroEditor::MoveToBottom() {
  if (selected_ < 0 || selected_ >= RowCount() - 1) return false;
  auto it = rows_.begin() + selected_;
  std::rotate(it, it + 1, rows_.end());
  selected_ = RowCount() - 1;
  return true;
}

bool MacroEditor::DeleteRow() {
  if (selected_ < 0) return false;
  rows_.erase(rows_.begin() + selected_);
  selected_ = -1;
  return true;
}

bool MacroEditor::DeleteAll() {
  const bool had = !rows_.empty();
  Clear();
  return had;
}

bool MacroEditor::InsertMouseEvent(uint16_t message, int subCode, int64_t distance) {
  const auto& table = MacroMouseTable();
  std::optional<MacroEvent> event;
  if (message == kMsgXButtonDown || message == kMsgXButtonUp) {
    // Forward for sub-code 0 (rows 6/7), back otherwise (rows 8/9).
    std::size_t row = (subCode == 0 ? 6 : 8) + (message == kMsgXButtonUp ? 1 : 0);
    event = EventOfMouseRow(table[row], table[row].button);
  } else if (message == kMsgMouseMove) {
    if (subCode < 0 || subCode > 3) return false;
    const MacroMouseRow& row = table[10 + static_cast<std::size_t>(subCode)];
    event = EventOfMouseRow(row, static_cast<uint8_t>(static_cast<uint64_t>(distance) & 0xFF));
  } else {
    for (std::size_t i = 0; i < 6; ++i)
      if (table[i].message == message) event = EventOfMouseRow(table[i], table[i].button);
  }
  if (!event) return false;
  event->SetDelayText(std::to_string(fixedDelay_));
  MacroEditorRow row{*event, std::to_string(fixedDelay_)};
  if (rows_.empty()) {
    rows_.push_back(std::move(row));
    selected_ = -1;  // the row after the (missing) selection: none
    return true;
  }
  const int after = selected_ < 0 ? 0 : selected_;
  rows_.insert(rows_.begin() + after + 1, std::move(row));
  selected_ = after + 1;
  return true;
}

void MacroEditor::SetFixedDelay(int64_t delay) {
  fixedDelay_ = static_cast<uint32_t>(std::clamp<int64_t>(delay, 0, kMacroDelayShownMax));
}

void MacroEditor::StartRecording(RecordState state) {
  state_ = state;
  lastEventTime_ = clock_();
}

int MacroEditor::PlaceIndex(RecordPlace place) {
  switch (place) {
    case RecordPlace::kAppend:
      return 0;
    case RecordPlace::kBefore:
      return 1;
    case RecordPlace::kAfter:
      return 2;
    case RecordPlace::kReplace:
      return 3;
  }
  return 0;
}

bool MacroEditor::RecordKey(RecordPlace place, bool down, uint32_t scanCode, bool extended) {
  // Auto-repeat: a press of the key last pressed, without its release between.
  std::pair<uint32_t, bool>& last = lastKey_[static_cast<std::size_t>(PlaceIndex(place))];
  const std::pair<uint32_t, bool> key{scanCode, extended};
  if (down) {
    if (last == key) return false;
    last = key;
  } else if (last == key) {
    last = {0, false};
  }
  if (scanCode > 0xFF) return false;
  std::optional<std::size_t> row = FindScanRow(static_cast<uint8_t>(scanCode), extended);
  if (!row) return false;
  const KeyItem& item = KeyCodeTable()[*row];
  MacroEvent event;
  if (item.data2 != 0)
    event = MacroEvent::Make(down, kMacroKey, item.data2, 0);
  else if (item.data1 != 0)
    event = MacroEvent::Make(down, kMacroModifier, item.data1, 0);
  else
    return false;
  return Place(place, event);
}

bool MacroEditor::RecordMouse(RecordPlace place, uint16_t message, uint32_t mouseData, bool onStopButton) {
  const auto& table = MacroMouseTable();
  const MacroMouseRow* found = nullptr;
  for (std::size_t i = 0; i < 6 && !found; ++i)
    if (table[i].message == message) found = &table[i];
  if (!found && (message == kMsgXButtonDown || message == kMsgXButtonUp)) {
    const uint32_t extra = mouseData >> 16;
    const std::size_t up = message == kMsgXButtonUp ? 1 : 0;
    if (extra == 2)
      found = &table[6 + up];
    else if (extra == 1)
      found = &table[8 + up];
  }
  if (!found) return false;
  uint16_t& last = lastMouse_[static_cast<std::size_t>(PlaceIndex(place))];
  if (message == last) return false;
  last = message;
  // The click that stops the recording is no part of it.
  if ((message == kMsgLButtonDown || message == kMsgLButtonUp) && onStopButton) return false;
  return Place(place, EventOfMouseRow(*found, found->button));
}

bool MacroEditor::Place(RecordPlace place, const MacroEvent& recorded) {
  if (place == RecordPlace::kReplace) {
    if (selected_ < 0) return false;
    MacroEvent& event = rows_[static_cast<std::size_t>(selected_)].event;
    event.SetType(recorded.Type());
    event.SetButton(recorded.Button());
    return true;
  }
  if ((place == RecordPlace::kBefore || place == RecordPlace::kAfter) && selected_ < 0) return false;
  if (rows_.size() >= kMaxMacroEvents) return false;

  uint32_t delay = 0;
  const uint32_t now = clock_();
  if (state_ == RecordState::kFixed) {
    delay = fixedDelay_;
  } else if (state_ == RecordState::kMeasured) {
    delay = std::min<uint32_t>(now - lastEventTime_, static_cast<uint32_t>(kMacroDelayShownMax));
    lastEventTime_ = now;
  }

  int at = RowCount();  // append
  int giver = at - 1;   // the row that gets this event's delay
  int selectAfter = at;
  bool first = false;
  if (place == RecordPlace::kBefore) {
    at = selected_;
    giver = at - 1;
    selectAfter = selected_ + 1;
    first = at == 0;
  } else if (place == RecordPlace::kAfter) {
    at = selected_ + 1;
    giver = selected_;
    selectAfter = at;
  }
  MacroEditorRow row{recorded, "0"};
  rows_.insert(rows_.begin() + at, std::move(row));
  MacroEditorRow& added = rows_[static_cast<std::size_t>(at)];
  if (rows_.size() == 1) first = true;
  if (first) {
    // The first row holds the number 0 until the next event gives it its delay.
    Json::Value object = added.event.json();
    object["Delay"] = 0;
    added.event = MacroEvent(object);
    added.delayText = "0";
  } else {
    const std::string own = state_ == RecordState::kFixed ? std::to_string(delay) : "0";
    added.event.SetDelayText(own);
    added.delayText = own;
    if (previousRowWaits_ && giver >= 0) {
      MacroEditorRow& before = rows_[static_cast<std::size_t>(giver)];
      before.event.SetDelayText(std::to_string(delay));
      before.delayText = std::to_string(delay);
    }
  }
  previousRowWaits_ = true;
  selected_ = selectAfter;
  return true;
}

}  // namespace korvath
