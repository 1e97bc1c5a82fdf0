// What the macro editor costs, on the offscreen platform:
//  - one recorded key event at the 4000th row: the panel takes the hook's
//    record (auto-repeat check, key lookup, the row added to the editor's
//    rows) and shows the list again with the new row in view; microseconds,
//    min/median/max over the events;
//  - opening a macro of 4000 events: the file read and checked, the rows
//    made, the window of shown rows built; milliseconds, min/median/max.
//   korvath_bench_macro_editor [repetitions]   (default 200 events, 20 opens)
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "panels/macro_control.h"
#include "profiles/json_store.h"
#include "ui/controls.h"

namespace {

using Clock = std::chrono::steady_clock;

void Report(const char* what, std::vector<double> samples, const char* unit) {
  std::sort(samples.begin(), samples.end());
  std::printf("%-44s min %9.3f  median %9.3f  max %9.3f %s  (n=%zu)\n", what, samples.front(),
              samples[samples.size() / 2], samples.back(), unit, samples.size());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int opens = std::max(1, events / 10);

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("korvath-macro-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);

  // The panel with the children its operations use.
  korvath::CMacroControlUI panel;
  auto* names = new korvath::CListUI;
  names->SetName("macro_name_list");
  auto* actions = new korvath::CListUI;
  actions->SetName("macro_action_list");
  auto* stop = new korvath::CButtonUI;
  stop->SetName("macro_btn_stopredio");
  panel.Add(names);
  panel.Add(actions);
  panel.Add(stop);
  panel.SetUserFolder(folder);
  panel.LoadMacroList();
  panel.AddMacro();

  // 3999 events: the recorded one is the 4000th.
  Json::Value document(Json::objectValue);
  Json::Value& list = document["Events"] = Json::Value(Json::arrayValue);
  for (int i = 0; i < 3999; ++i) list.append(korvath::MacroEvent::Make(i % 2 == 0, 10, 4, 20).json());
  korvath::JsonFileStore().WriteJsonFile(panel.Store().MacroFilePath(0), document);

  std::vector<double> openMs;
  for (int i = 0; i < opens; ++i) {
    const auto start = Clock::now();
    panel.SelectMacroAt(0);
    openMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }

  std::vector<double> recordUs;
  panel.SetRecordState(3);
  korvath::input::KeyboardEventRecord key;
  key.scanCode = 0x1E;  // A
  for (int i = 0; i < events; ++i) {
    const bool down = i % 2 == 0;
    const auto start = Clock::now();
    panel.RecordKey(korvath::RecordPlace::kAppend, down ? 0x0100 : 0x0101, key);
    panel.ScrollToSelection();
    recordUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (panel.Editor().RowCount() != 4000) {
      std::fprintf(stderr, "the event was not recorded as the 4000th row\n");
      return 1;
    }
    panel.Editor().Select(3999);
    panel.Editor().DeleteRow();
  }
  panel.EndRecording();

  Report("record one key event at row 4000", recordUs, "us");
  Report("open a macro of 4000 events", openMs, "ms");
  std::filesystem::remove_all(folder);
  return 0;
}
