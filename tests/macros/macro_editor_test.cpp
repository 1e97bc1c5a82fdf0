// The macro editor's rows and recording, with a clock the test sets. Key
// events carry set-1 scan codes; the rows they make carry HID usages (A 0x04,
// B 0x05) or modifier bits, written here from the HID usage tables, not
// from the program's key tables.
#include "macros/macro_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvath {
namespace {

constexpr uint32_t kScanA = 0x1E, kScanB = 0x30, kScanLShift = 0x2A;
constexpr int64_t kUsageA = 0x04, kUsageB = 0x05;

// What a row shows and holds, in one comparable line:
// "<down|up> <type> <button> delay=<shown text> json=<Delay as stored>".
std::string Describe(const MacroEditorRow& row) {
  // Delay is read from the event's JSON, not from delayText, so a row can show one thing and store
  // another type. The first measured row stores the integer 0, while later rows store strings.
  const Json::Value& delay = row.event.json()["Delay"];
  // Anything that is neither a string nor an int prints "?", so a stored double or null fails
  // every expectation instead of matching by accident.
  std::string stored = delay.isString() ? "\"" + delay.asString() + "\""
                       : delay.isInt()  ? std::to_string(delay.asInt())
                                        : "?";
  return std::string(row.event.IsDown() ? "down" : "up") + " " + std::to_string(row.event.Type()) + " " +
         std::to_string(row.event.Button()) + " delay=" + row.delayText + " json=" + stored;
}

// Flattens the whole table in row order, so one EXPECT_EQ compares every row's action, type,
// button and both delay forms at once.
std::vector<std::string> Describe(const MacroEditor& editor) {
  std::vector<std::string> out;
  for (const MacroEditorRow& row : editor.Rows()) out.push_back(Describe(row));
  return out;
}

// Builds a row from a HID usage rather than a scan code, for seeding Load. The usage is narrowed
// to one byte, so a value above 0xFF would wrap.
MacroEvent Key(bool down, int64_t usage, int64_t delay) {
  return MacroEvent::Make(down, kMacroKey, static_cast<uint8_t>(usage), delay);
}

// One recording step: at time t, a key (scan) or a mouse message.
struct Step {
  // Value the clock returns while this step is fed, in the same milliseconds the delays are
  // counted in.
  uint32_t t;
  // Chooses which fields the loop passes on: kKey uses down and scan, and kMouse uses message,
  // mouseData and onStop. KeyAt and MouseAt zero the fields the other kind uses.
  enum { kKey, kMouse } kind;
  bool down;
  uint32_t scan;       // keys
  uint16_t message;    // mouse
  uint32_t mouseData;  // mouse
  // True when the click lands on the recorder's stop button. The editor drops a left click there
  // but still records a right click.
  bool onStop;         // mouse
};
Step KeyAt(uint32_t t, bool down, uint32_t scan) {
  return {t, Step::kKey, down, scan, 0, 0, false};
}
// A mouse step carries no down flag of its own. Whether its row is down or up follows from the
// message: 0x0201 gives a down row and 0x0202 an up row.
Step MouseAt(uint32_t t, uint16_t message, bool onStop = false, uint32_t data = 0) {
  return {t, Step::kMouse, false, 0, message, data, onStop};
}

// One table entry: the editor is loaded from before, selected is selected, recording starts in
// state, and each step is fed at its time through place. The resulting rows and selection are then
// compared.
struct RecordCase {
  const char* name;
  RecordState state;
  RecordPlace place;
  std::vector<MacroEvent> before;  // the macro's rows when recording starts
  // -1 means no row is selected. kAfter then records nothing, while kAppend needs no selection.
  int selected;                    // selected row when recording starts
  std::vector<Step> steps;
  std::vector<std::string> expected;
  // In these cases kAppend selects the last recorded row. kBefore keeps the previously selected
  // row selected, now pushed down. kAfter selects the last new row, and kReplace leaves the
  // selection where it was.
  int expectedSelection;
};

TEST(MacroEditorRecording, EdgeCases) {
  // A measured row's delay is the gap to the event after it, filled in when that event arrives. In
  // the first case, A down at 1000 and A up at 1120 give row 0 the delay 1120 - 1000 = 120. The up
  // row gets 1500 - 1120 = 380. The last row has no successor yet and holds "0".
  const std::vector<RecordCase> cases = {
      {"measured A down, A up, B down at 1000, 1120, 1500",
       RecordState::kMeasured,
       RecordPlace::kAppend,
       {},
       -1,
       {KeyAt(1000, true, kScanA), KeyAt(1120, false, kScanA), KeyAt(1500, true, kScanB)},
       {"down 10 4 delay=120 json=\"120\"", "up 10 4 delay=380 json=\"380\"", "down 10 5 delay=0 json=\"0\""},
       2},
      {"the first row holds the number 0 until the next event",
       RecordState::kMeasured,
       RecordPlace::kAppend,
       {},
       -1,
       {KeyAt(1000, true, kScanA)},
       {"down 10 4 delay=0 json=0"},
       0},
      {"fixed 50 for the same keys",
       RecordState::kFixed,
       RecordPlace::kAppend,
       {},
       -1,
       {KeyAt(1000, true, kScanA), KeyAt(1120, false, kScanA), KeyAt(1500, true, kScanB)},
       {"down 10 4 delay=50 json=\"50\"", "up 10 4 delay=50 json=\"50\"", "down 10 5 delay=50 json=\"50\""},
       2},
      {"zero delays",
       RecordState::kZero,
       RecordPlace::kAppend,
       {},
       -1,
       {KeyAt(1000, true, kScanA), KeyAt(1120, false, kScanA)},
       {"down 10 4 delay=0 json=\"0\"", "up 10 4 delay=0 json=\"0\""},
       1},
      {"a held key repeats: one down row; pressed again after its release: a new row",
       RecordState::kZero,
       RecordPlace::kAppend,
       {},
       -1,
       {KeyAt(1, true, kScanA), KeyAt(2, true, kScanA), KeyAt(3, true, kScanA), KeyAt(4, false, kScanA),
        KeyAt(5, true, kScanA)},
       {"down 10 4 delay=0 json=\"0\"", "up 10 4 delay=0 json=\"0\"", "down 10 4 delay=0 json=\"0\""},
       2},
      {"a modifier is a type-9 row with its bit",
       RecordState::kZero,
       RecordPlace::kAppend,
       {},
       -1,
       {KeyAt(1, true, kScanLShift)},
       {"down 9 2 delay=0 json=0"},
       0},
      {"a key without a scan row is ignored (scan 0x7F, and a code past one byte)",
       RecordState::kZero,
       RecordPlace::kAppend,
       {},
       -1,
       {KeyAt(1, true, 0x7F), KeyAt(2, true, 0x11E)},
       {},
       -1},
      {"left click on the stop button ignored, right click there recorded",
       RecordState::kZero,
       RecordPlace::kAppend,
       {},
       -1,
       {MouseAt(1, 0x0201, true), MouseAt(2, 0x0202, true), MouseAt(3, 0x0204, true),
        MouseAt(4, 0x0205, true)},
       {"down 1 2 delay=0 json=\"0\"", "up 1 2 delay=0 json=\"0\""},
       1},
      {"the same mouse message twice is recorded once",
       RecordState::kZero,
       RecordPlace::kAppend,
       {},
       -1,
       {MouseAt(1, 0x0201), MouseAt(2, 0x0201), MouseAt(3, 0x0202)},
       {"down 1 1 delay=0 json=\"0\"", "up 1 1 delay=0 json=\"0\""},
       1},
      {"back and forward buttons by their mouse data; an unknown extra button is ignored",
       RecordState::kZero,
       RecordPlace::kAppend,
       {},
       -1,
       {MouseAt(1, 0x020B, false, 1u << 16), MouseAt(2, 0x020C, false, 2u << 16),
        MouseAt(3, 0x020B, false, 3u << 16)},
       {"down 1 8 delay=0 json=\"0\"", "up 1 16 delay=0 json=\"0\""},
       1},
      {"before, with row 0 selected: the event becomes row 0, the old row 0 stays selected",
       RecordState::kMeasured,
       RecordPlace::kBefore,
       {Key(true, kUsageB, 30)},
       0,
       {KeyAt(100, true, kScanA), KeyAt(170, false, kScanA)},
       {"down 10 4 delay=70 json=\"70\"", "up 10 4 delay=0 json=\"0\"", "down 10 5 delay=30 json=\"30\""},
       2},
      {"after the selected row: the new row is selected; the time before the first event is no delay",
       RecordState::kFixed,
       RecordPlace::kAfter,
       {Key(true, kUsageB, 30), Key(false, kUsageB, 40)},
       0,
       {KeyAt(100, true, kScanA)},
       {"down 10 5 delay=30 json=\"30\"", "down 10 4 delay=50 json=\"50\"", "up 10 5 delay=40 json=\"40\""},
       1},
      {"after, two events: the selected row keeps its delay, the first new row gets the second's",
       RecordState::kFixed,
       RecordPlace::kAfter,
       {Key(true, kUsageB, 30), Key(false, kUsageB, 40)},
       0,
       {KeyAt(100, true, kScanA), KeyAt(200, false, kScanA)},
       {"down 10 5 delay=30 json=\"30\"", "down 10 4 delay=50 json=\"50\"", "up 10 4 delay=50 json=\"50\"",
        "up 10 5 delay=40 json=\"40\""},
       2},
      {"before and after need a selection",
       RecordState::kZero,
       RecordPlace::kAfter,
       {Key(true, kUsageB, 30)},
       -1,
       {KeyAt(1, true, kScanA)},
       {"down 10 5 delay=30 json=\"30\""},
       -1},
      {"replace keeps the row's action and delay, again with every key",
       RecordState::kZero,
       RecordPlace::kReplace,
       {Key(false, kUsageB, 30), Key(true, kUsageB, 40)},
       0,
       {KeyAt(1, true, kScanA), KeyAt(2, false, kScanA), KeyAt(3, true, kScanLShift)},
       {"up 9 2 delay=30 json=\"30\"", "down 10 5 delay=40 json=\"40\""},
       0},
  };
  for (const RecordCase& c : cases) {
    uint32_t now = 0;
    // The lambda captures now by reference, so each assignment in the step loop is the time the
    // editor reads while that step is recorded.
    MacroEditor editor([&now] { return now; });
    // Load comes before Select so the selection indexes the seeded rows.
    editor.Load(c.before);
    editor.Select(c.selected);
    // The delay mode is fixed once per recording, while the place is passed with every RecordKey
    // and RecordMouse call.
    editor.StartRecording(c.state);
    for (const Step& step : c.steps) {
      now = step.t;
      if (step.kind == Step::kKey)
        editor.RecordKey(c.place, step.down, step.scan, false);
      else
        editor.RecordMouse(c.place, step.message, step.mouseData, step.onStop);
    }
    // The case name is streamed into both checks so a failing entry names itself.
    EXPECT_EQ(Describe(editor), c.expected) << c.name;
    EXPECT_EQ(editor.Selected(), c.expectedSelection) << c.name;
  }
}

// Loading exactly kMaxMacroEvents rows fills the macro. Appending a key or a mouse event and
// inserting after a row then return false and add nothing, while kReplace still rewrites row 5 in
// place. Deleting one row frees exactly one slot.
TEST(MacroEditorRecording, AMacroOfTheLimitTakesNoMoreEventsButReplaceStillWorks) {
  uint32_t now = 0;
  MacroEditor editor([&now] { return now; });
  editor.Load(std::vector<MacroEvent>(kMaxMacroEvents, Key(true, kUsageB, 10)));
  // The literal 4000 ties kMaxMacroEvents to a known count, so changing the constant fails here
  // first.
  ASSERT_EQ(editor.RowCount(), 4000);
  editor.StartRecording(RecordState::kMeasured);
  EXPECT_FALSE(editor.RecordKey(RecordPlace::kAppend, true, kScanA, false));
  EXPECT_FALSE(editor.RecordMouse(RecordPlace::kAppend, 0x0204, 0, false));
  editor.Select(5);
  EXPECT_FALSE(editor.RecordKey(RecordPlace::kAfter, true, kScanA, false));
  EXPECT_EQ(editor.RowCount(), 4000);
  EXPECT_TRUE(editor.RecordKey(RecordPlace::kReplace, true, kScanA, false)) << "replace adds no row";
  EXPECT_EQ(editor.Rows()[5].event.Button(), kUsageA);

  editor.Select(3);
  ASSERT_TRUE(editor.DeleteRow());
  editor.StartRecording(RecordState::kZero);
  // A key up with no recorded down is still accepted. It fills the freed slot and brings the count
  // back to 4000, so the next append is refused.
  EXPECT_TRUE(editor.RecordKey(RecordPlace::kAppend, false, kScanA, false)) << "row 3999 of 4000";
  EXPECT_FALSE(editor.RecordKey(RecordPlace::kAppend, true, kScanB, false));
}

TEST(MacroEditorRecording, MeasuredDelaysStopAt65535AndSurviveTheClockWrapping) {
  uint32_t now = 0xFFFFFF00u;
  MacroEditor editor([&now] { return now; });
  editor.StartRecording(RecordState::kMeasured);
  editor.RecordKey(RecordPlace::kAppend, true, kScanA, false);
  // 0xFFFFFF00 + 0x200 wraps the 32-bit clock to 0x100. Unsigned subtraction, 0x100 - 0xFFFFFF00,
  // still yields 0x200 = 512.
  now += 0x200;  // wraps past 0: 512 ms later
  editor.RecordKey(RecordPlace::kAppend, false, kScanA, false);
  now += 100000;
  editor.RecordKey(RecordPlace::kAppend, true, kScanB, false);
  EXPECT_EQ(editor.Rows()[0].delayText, "512");
  // The 100000 ms gap exceeds the 16-bit delay range and is clamped to 65535, not wrapped to
  // 100000 - 65536 = 34464.
  EXPECT_EQ(editor.Rows()[1].delayText, "65535");
}

TEST(MacroEditorRows, MovesAtTheEndsChangeNothingElsewhereTheyMoveTheRow) {
  // Buttons 1, 2 and 3 make the resulting order show where the selected row went.
  const std::vector<MacroEvent> three = {Key(true, 1, 10), Key(true, 2, 20), Key(true, 3, 30)};
  struct Case {
    const char* name;
    int selected;
    // A pointer to member function lets moves, deletes and delete-all share one table. Each
    // operation returns whether the list changed.
    bool (MacroEditor::*op)();
    bool changed;
    std::vector<int64_t> order;  // buttons afterwards
    int selection;
  };
  // The selection follows the moved row: moving row 1 up leaves it selected at 0. A delete clears
  // the selection instead of moving it to a neighbour.
  const Case cases[] = {
      {"up on row 0", 0, &MacroEditor::MoveUp, false, {1, 2, 3}, 0},
      {"down on the last row", 2, &MacroEditor::MoveDown, false, {1, 2, 3}, 2},
      {"top on row 0", 0, &MacroEditor::MoveToTop, false, {1, 2, 3}, 0},
      {"bottom on the last row", 2, &MacroEditor::MoveToBottom, false, {1, 2, 3}, 2},
      {"up without a selection", -1, &MacroEditor::MoveUp, false, {1, 2, 3}, -1},
      {"down without a selection", -1, &MacroEditor::MoveDown, false, {1, 2, 3}, -1},
      {"up on row 1", 1, &MacroEditor::MoveUp, true, {2, 1, 3}, 0},
      {"down on row 1", 1, &MacroEditor::MoveDown, true, {1, 3, 2}, 2},
      {"top on row 2", 2, &MacroEditor::MoveToTop, true, {3, 1, 2}, 0},
      {"bottom on row 0", 0, &MacroEditor::MoveToBottom, true, {2, 3, 1}, 2},
      {"delete row 1", 1, &MacroEditor::DeleteRow, true, {1, 3}, -1},
      {"delete without a selection", -1, &MacroEditor::DeleteRow, false, {1, 2, 3}, -1},
      {"delete all", 1, &MacroEditor::DeleteAll, true, {}, -1},
  };
  for (const Case& c : cases) {
    MacroEditor editor;
    editor.Load(three);
    editor.Select(c.selected);
    // The parentheses are required because the call operator binds tighter than .*.
    EXPECT_EQ((editor.*c.op)(), c.changed) << c.name;
    std::vector<int64_t> order;
    for (const MacroEditorRow& row : editor.Rows()) order.push_back(row.event.Button());
    EXPECT_EQ(order, c.order) << c.name;
    EXPECT_EQ(editor.Selected(), c.selection) << c.name;
  }
}

// An editor built without a clock inserts every row here with delay 50.
TEST(MacroEditorRows, InsertedMouseEvents) {
  struct Case {
    const char* name;
    int rowsBefore;
    int selected;
    uint16_t message;
    // For the move message, sub chooses the type and the action. 0 and 1 give type 4 down and up,
    // 2 and 3 give type 5 down and up. The distance becomes the row's button.
    int sub;
    int64_t distance;
    bool inserted;
    int at;  // where the new row is
    const char* row;
    int selection;
  };
  // A move distance is kept in one byte: 300 & 0xFF = 44. The new row goes right after the
  // selection, or after row 0 when nothing is selected. It becomes selected unless the list was
  // empty.
  const Case cases[] = {
      {"move left 300 keeps the low 8 bits", 2, 0, 0x0200, 0, 300, true, 1, "down 4 44 delay=50 json=\"50\"",
       1},
      {"move right", 2, 1, 0x0200, 1, 7, true, 2, "up 4 7 delay=50 json=\"50\"", 2},
      {"move up", 2, 0, 0x0200, 2, 9, true, 1, "down 5 9 delay=50 json=\"50\"", 1},
      {"move down", 2, 0, 0x0200, 3, 9, true, 1, "up 5 9 delay=50 json=\"50\"", 1},
      {"no selection inserts after row 0", 2, -1, 0x0204, 0, 0, true, 1, "down 1 2 delay=50 json=\"50\"", 1},
      {"into an empty list: the only row, nothing selected", 0, -1, 0x0208, 0, 0, true, 0,
       "up 1 4 delay=50 json=\"50\"", -1},
      {"forward down", 1, 0, 0x020B, 0, 0, true, 1, "down 1 16 delay=50 json=\"50\"", 1},
      {"back up", 1, 0, 0x020C, 1, 0, true, 1, "up 1 8 delay=50 json=\"50\"", 1},
      {"an unknown message inserts nothing", 1, 0, 0x0206, 0, 0, false, -1, "", 0},
  };
  for (const Case& c : cases) {
    MacroEditor editor;
    // Every seeded row is the same B down with delay 10, so only the inserted row can differ.
    editor.Load(std::vector<MacroEvent>(static_cast<std::size_t>(c.rowsBefore), Key(true, kUsageB, 10)));
    editor.Select(c.selected);
    EXPECT_EQ(editor.InsertMouseEvent(c.message, c.sub, c.distance), c.inserted) << c.name;
    EXPECT_EQ(editor.RowCount(), c.rowsBefore + (c.inserted ? 1 : 0)) << c.name;
    // Rows are only read when a row was inserted; the unknown-message case sets at to -1.
    if (c.inserted) {
      EXPECT_EQ(Describe(editor.Rows()[static_cast<std::size_t>(c.at)]), c.row) << c.name;
    }
    EXPECT_EQ(editor.Selected(), c.selection) << c.name;
  }
}

TEST(MacroEditorRows, DelaysShowLimitedToTheirRange) {
  MacroEditor editor;
  MacroEvent big = Key(true, kUsageA, 0);
  // SetDelayText stores the text as given. Load limits what a row shows to 0..65535, so 70000
  // shows 65535 and -5 shows 0.
  big.SetDelayText("70000");
  MacroEvent negative = Key(true, kUsageA, 0);
  negative.SetDelayText("-5");
  editor.Load({big, negative});
  EXPECT_EQ(editor.Rows()[0].delayText, "65535");
  EXPECT_EQ(editor.Rows()[1].delayText, "0");
  // The fixed delay used by kFixed recording has the same upper bound.
  editor.SetFixedDelay(70000);
  EXPECT_EQ(editor.FixedDelay(), 65535u);
}

}  // namespace
}  // namespace korvath
