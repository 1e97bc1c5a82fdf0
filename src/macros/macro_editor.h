#pragma once
// The macro editor's rows and its recording, without a user interface: the
// selected macro's events as rows (each an event object and the delay text
// the user sees), the selected row, the edits (move, delete, insert mouse
// events) and the recording of key and mouse events into the rows. The
// editor panel shows a window of these rows and saves them through the
// macro store; the rows here are the truth.
//
// Recording. A recorded event's delay d is the time since the previous
// recorded event (measured, record state 1, from the injected millisecond
// clock), the fixed delay (state 2) or 0 (state 3). A macro row's delay is
// the pause after it, so d belongs to the row before the new one: the new
// row shows 0 (state 2: the fixed delay) until the next event gives it its
// own. The very first row of a macro shows 0 as the number 0.
//
// Where a recorded event goes:
//   append  at the end; the row before it gets d
//   before  at the selected row s (the old one moves to s + 1 and stays
//           selected); row s - 1 gets d; with s = 0 it is a first row
//   after   at s + 1, which is then selected; row s gets d
//   replace the selected row's key or button (its action and delay stay)
// Before, after and replace need a selection. Recording adds nothing to a
// macro of kMaxMacroEvents rows (replace excepted).
//
// Filtering: a key pressed again without a release (auto-repeat) is
// recorded once; a key without a KeyScanTable row is ignored; a mouse
// message equal to the last one recorded in that place is ignored, and so
// are left-button events on the stop button.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "macros/macro_store.h"

namespace korvath {

inline constexpr int64_t kMacroDelayShownMax = 65535;

// How recorded events get their delays.
enum class RecordState : int { kMeasured = 1, kFixed = 2, kZero = 3 };
// Where recorded events go; the values are the hook modes that record so.
enum class RecordPlace : uint32_t { kAppend = 4, kBefore = 8, kAfter = 16, kReplace = 32 };

// Window messages of the mouse buttons, as the recording hooks report them.
inline constexpr uint16_t kMsgLButtonDown = 0x0201;
inline constexpr uint16_t kMsgLButtonUp = 0x0202;
inline constexpr uint16_t kMsgXButtonDown = 0x020B;
inline constexpr uint16_t kMsgXButtonUp = 0x020C;
inline constexpr uint16_t kMsgMouseMove = 0x0200;

struct MacroEditorRow {
  MacroEvent event;
  std::string delayText;  // what the delay edit shows
};

// The delay text shown for an event: its "Delay" limited to 0-65535.
std::string ShownDelayText(const MacroEvent& event);

class MacroEditor {
 public:
  // Milliseconds of a monotonic clock (wrapping like a tick count).
  using Clock = std::function<uint32_t()>;
  explicit MacroEditor(Clock clock = {});

  const std::vector<MacroEditorRow>& Rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  int Selected() const { return selected_; }
  // -1 (or out of range) selects nothing.
  void Select(int row);
  // Replaces the rows with a macro's events; nothing selected.
  void Load(const std::vector<MacroEvent>& events);
  void Clear();
  // Sets a row's delay text as the user typed it (saved later).
  void SetDelayText(int row, const std::string& text);

  // The rows for MacroStore::SaveMacro, and taking back the delay texts it
  // normalised.
  std::vector<MacroRow> StoreRows() const;
  void TakeSavedRows(const std::vector<MacroRow>& saved);

  // Row order and deletion; true when something changed.
  bool MoveUp();
  bool MoveDown();
  bool MoveToTop();
  bool MoveToBottom();
  bool DeleteRow();  // selects nothing afterwards
  bool DeleteAll();

  // Inserts a mouse event after the selected row (after row 0 with none;
  // the only row of an empty list) with the fixed delay. message: a button
  // message (0x0201-0x0208; 0x020B/0x020C with sub-code 0 forward, else
  // back) or 0x0200 with sub-code 0 left, 1 right, 2 up, 3 down and
  // `distance` (low 8 bits). False for any other message.
  bool InsertMouseEvent(uint16_t message, int subCode, int64_t distance = 0);

  uint32_t FixedDelay() const { return fixedDelay_; }
  // Limited to 0-65535.
  void SetFixedDelay(int64_t delay);

  // Starts a recording: the clock starts now.
  void StartRecording(RecordState state);
  RecordState State() const { return state_; }
  // A key event: down or up, its set-1 scan code and extended flag. True
  // when a row was added or changed.
  bool RecordKey(RecordPlace place, bool down, uint32_t scanCode, bool extended);
  // A mouse button event: its message, the mouse data (high 16 bits: the
  // extra button, 1 back, 2 forward) and whether it happened on the stop
  // button. True when a row was added or changed.
  bool RecordMouse(RecordPlace place, uint16_t message, uint32_t mouseData, bool onStopButton);

 private:
  bool Place(RecordPlace place, const MacroEvent& event);
  static int PlaceIndex(RecordPlace place);

  Clock clock_;
  std::vector<MacroEditorRow> rows_;
  int selected_ = -1;
  RecordState state_ = RecordState::kMeasured;
  uint32_t fixedDelay_ = 50;
  uint32_t lastEventTime_ = 0;
  // Set once a recorded row waits for the delay the next event gives it;
  // before the first recorded row the time before it is no macro delay.
  bool previousRowWaits_ = false;
  // Per place: the last key pressed (scan code, extended) and the last
  // mouse message.
  std::array<std::pair<uint32_t, bool>, 4> lastKey_{};
  std::array<uint16_t, 4> lastMouse_{};
};

}  // namespace korvath
