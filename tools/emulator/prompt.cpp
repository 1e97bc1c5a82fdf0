/*
 * Parses one line typed at the emulator's prompt and runs it against an Emulator, returning a
 * PromptResult of ok, quit and reply in that order. The line is split into whitespace-separated
 * words and the first word picks the action. Verbs that name no product (quit, help, status,
 * switch, the device buttons, log) are handled first. Every other verb needs a product name as its
 * second word. Numbers go through Number and are range-checked before any emulator call, and unit
 * numbers above 9 are refused.
 */
#include "emulator/prompt.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <vector>

namespace korvath::emu {
namespace {

// Splitting with >> collapses any run of spaces or tabs, so an empty or blank line yields no
// words.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Decimal or 0x-hex, non-negative, whole word; nullopt otherwise.
std::optional<long> Number(const std::string& word) {
  std::string_view text = word;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// A refusal never ends the prompt loop; the text is printed after "error: ".
PromptResult Refuse(std::string why) { return {false, false, std::move(why)}; }

constexpr const char* kHelp =
    "plug|unplug <product> [unit]; switch cable|receiver; link|unlink <receiver> [unit];\n"
    "notify <product> <code> [count]; fault <product> <kind> [frame] [count] [delay-ms|code];\n"
    "clear <product>; log <file>|off; status; quit\n"
    "companion <product> standard|shifted [unit] (the companion report's layout, from the next plug)\n"
    "the mouse itself: press [unit]; changed [unit]; profile <0-3> [unit]; stage <0-4> [unit]\n"
    "the keyboard itself: kb-changed [unit]; kb-profile <0-3> [unit]; kb-effect <0-255> [unit]\n"
    "the battery (power report): battery <product> [<level> full|charging|battery [none|iphone|samsung|other] "
    "[step-ms]] (one percent per step, down on battery, up while charging)\n"
    "products: mouse mouse-receiver keyboard keyboard-receiver pad headset\n"
    "faults: no-reply late-reply wrong-command status-ff status-fe disconnect flood "
    "truncated-descriptor";

}  // namespace

PromptResult ExecuteCommand(Emulator& emulator, std::string_view line) {
  std::vector<std::string> w = Words(line);
  // Blank input is answered without touching the emulator.
  if (w.empty()) return {};
  const std::string& verb = w[0];
  if (verb == "quit" || verb == "exit") return {true, true, ""};
  if (verb == "help") return {true, false, kHelp};
  if (verb == "status") {
    std::string text;
    for (int p = 0; p < kProductCount; ++p) {
      auto product = static_cast<Product>(p);
      // Only units 0-3 of each product appear in the status listing.
      for (int unit = 0; unit < 4; ++unit) {
        if (!emulator.IsPlugged(product, unit)) continue;
        ProductStats s = emulator.Stats(product, unit);
        text += std::string(ProductName(product)) + " unit " + std::to_string(unit) + ":";
        for (int iface : HidInterfaces(product)) {
          text += ' ';
          text += emulator.NodeName(product, iface, unit).value_or("?");
        }
        if (IsReceiver(product)) text += emulator.IsLinked(product, unit) ? " linked" : " unlinked";
        text += " in=" + std::to_string(s.framesIn) + " replies=" + std::to_string(s.repliesOut) +
                " violations=" + std::to_string(s.violations) +
                " connections=" + std::to_string(s.connections) + "\n";
      }
    }
    // Drops the newline after the last unit, since main adds one after every reply.
    if (!text.empty()) text.pop_back();  // the caller ends the reply
    return {true, false, text.empty() ? "nothing plugged" : text};
  }
  if (verb == "switch") {
    if (w.size() != 2 || (w[1] != "cable" && w[1] != "receiver"))
      return Refuse("usage: switch cable|receiver");
    bool ok = emulator.SwitchMouse(w[1] == "cable" ? MouseLink::kCable : MouseLink::kReceiver);
    return {ok, false, ok ? "" : "switch failed"};
  }
  if (verb == "press" || verb == "changed" || verb == "profile" || verb == "stage" || verb == "kb-changed" ||
      verb == "kb-profile" || verb == "kb-effect") {
    // The mouse's own buttons: press [unit]; changed [unit]; profile <n> [unit]; stage <n> [unit];
    // the keyboard's: kb-changed [unit]; kb-profile <n> [unit]; kb-effect <code> [unit].
    const bool keyboard = verb.rfind("kb-", 0) == 0;
    const bool numbered = verb == "profile" || verb == "stage" || verb == "kb-profile" || verb == "kb-effect";
    // For a numbered verb the number is word 1 and the unit is word 2; otherwise the unit is word
    // 1. For example "stage 3 1" gives n 3, unit 1, and "press 2" gives unit 2 with n left at 0.
    const size_t unitAt = numbered ? 2 : 1;
    std::optional<long> n = numbered && w.size() > 1 ? Number(w[1]) : 0L;
    std::optional<long> unit = w.size() > unitAt ? Number(w[unitAt]) : 0L;
    // A numbered verb with no number would pass the parse with the default 0, so its word count is
    // checked separately.
    if (!n || !unit || *unit > 9 || w.size() > unitAt + 1 || (numbered && w.size() < 2))
      return Refuse(numbered ? "usage: " + verb + " <n> [unit]" : "usage: " + verb + " [unit]");
    const int u = static_cast<int>(*unit);
    // Large enough to be refused by every action, small enough for an int.
    const int value = static_cast<int>(std::min(*n, 0x10000L));
    // Exactly one device action runs. The final branch, reached only by elimination, is kb-effect.
    bool ok = verb == "press"        ? emulator.PressMouseButton(u)
              : verb == "changed"    ? emulator.ReportMouseSettingsChanged(u)
              : verb == "profile"    ? emulator.SwitchMouseProfile(value, u)
              : verb == "stage"      ? emulator.SwitchMouseStage(value, u)
              : verb == "kb-changed" ? emulator.ReportKeyboardSettingsChanged(u)
              : verb == "kb-profile" ? emulator.SwitchKeyboardProfile(value, u)
                                     : emulator.SwitchKeyboardEffect(value, u);
    return {ok, false,
            ok ? ""
               : std::string(keyboard ? "the keyboard" : "the mouse") +
                     " is not heard or the number is out of range"};
  }
  if (verb == "log") {
    if (w.size() != 2) return Refuse("usage: log <file>|off");
    // "off" is sent as an empty path, so a log file literally named off cannot be chosen here.
    bool ok = emulator.SetLogFile(w[1] == "off" ? std::filesystem::path() : std::filesystem::path(w[1]));
    return {ok, false, ok ? "" : "cannot open " + w[1]};
  }
  // Any one-word line that reached this point is unknown, because every remaining verb needs a
  // product.
  if (w.size() < 2) return Refuse("unknown command; try help");
  std::optional<Product> product = ProductFromName(w[1]);
  if (!product) return Refuse("unknown product " + w[1]);

  if (verb == "plug" || verb == "unplug" || verb == "link" || verb == "unlink") {
    // With no unit word the unit is 0. "plug mouse 2" plugs unit 2, and "plug mouse 10" is
    // refused.
    std::optional<long> unit = w.size() > 2 ? Number(w[2]) : 0L;
    if (!unit || w.size() > 3 || *unit > 9) return Refuse("usage: " + verb + " <product> [unit]");
    int u = static_cast<int>(*unit);
    bool ok = false;
    if (verb == "plug") ok = emulator.Plug(*product, u);
    if (verb == "unplug") ok = emulator.Unplug(*product, u);
    if (verb == "link" || verb == "unlink") {
      // Linking is refused for a product that is not a receiver before the emulator is asked.
      if (!IsReceiver(*product)) return Refuse(w[1] + " is not a receiver");
      ok = emulator.SetLinked(*product, verb == "link", u);
    }
    if (!ok) return Refuse(verb + " " + w[1] + " failed" +
                           (emulator.Error().empty() ? "" : ": " + emulator.Error()));
    std::string reply;
    // A successful plug answers with the node name of each HID interface of the product, "?" where
    // none is known.
    if (verb == "plug")
      for (int iface : HidInterfaces(*product))
        reply += (reply.empty() ? "" : " ") + emulator.NodeName(*product, iface, u).value_or("?");
    return {true, false, reply};
  }
  if (verb == "companion") {
    // The layout is stored whether or not the unit is plugged. The reply only warns when a plugged
    // unit is still running a different layout.
    std::optional<CompanionLayout> layout = w.size() > 2 ? CompanionLayoutFromName(w[2]) : std::nullopt;
    std::optional<long> unit = w.size() > 3 ? Number(w[3]) : 0L;
    if (!layout || !unit || *unit > 9 || w.size() > 4)
      return Refuse("usage: companion <product> standard|shifted [unit]");
    const int u = static_cast<int>(*unit);
    emulator.SetCompanionLayout(*product, *layout, u);
    return {true, false,
            emulator.IsPlugged(*product, u) && emulator.CompanionLayoutOf(*product, u) != *layout
                ? "from the next plug: unplug and plug " + w[1] + " to use it"
                : ""};
  }
  if (verb == "notify") {
    // The code is required and must fit 16 bits (0-65535); the count defaults to 1.
    std::optional<long> code = w.size() > 2 ? Number(w[2]) : std::nullopt;
    std::optional<long> count = w.size() > 3 ? Number(w[3]) : 1L;
    if (!code || *code > 0xFFFF || !count || *count > 100000 || w.size() > 4)
      return Refuse("usage: notify <product> <code> [count]");
    bool ok = emulator.Notify(*product, static_cast<uint16_t>(*code), static_cast<int>(*count));
    return {ok, false, ok ? "" : w[1] + " is not plugged"};
  }
  if (verb == "fault") {
    std::optional<FaultKind> kind = w.size() > 2 ? FaultFromName(w[2]) : std::nullopt;
    if (!kind) return Refuse("usage: fault <product> <kind> [frame] [count] [delay-ms|code]");
    Fault fault;
    fault.kind = *kind;
    // Frame and count default to 1 and must be at least 1. A sixth word is optional, but if
    // present it must be a number.
    std::optional<long> frame = w.size() > 3 ? Number(w[3]) : 1L;
    std::optional<long> count = w.size() > 4 ? Number(w[4]) : 1L;
    std::optional<long> extra = w.size() > 5 ? Number(w[5]) : std::nullopt;
    if (!frame || !count || *frame < 1 || *count < 1 || *frame > 1000000 || *count > 100000 ||
        (w.size() > 5 && !extra) || w.size() > 6)
      return Refuse("usage: fault <product> <kind> [frame] [count] [delay-ms|code]");
    fault.frame = static_cast<int>(*frame);
    fault.count = static_cast<int>(*count);
    // The extra number means a delay in milliseconds for late-reply and a companion code for
    // flood; for other kinds it is parsed and then ignored. Without it, -1 leaves the Fault's own
    // defaults in place.
    const long extraValue = extra.value_or(-1);
    if (extraValue >= 0 && *kind == FaultKind::kLateReply)
      fault.delay = std::chrono::milliseconds(extraValue);
    if (extraValue >= 0 && *kind == FaultKind::kCompanionFlood)
      fault.code = static_cast<uint16_t>(extraValue);
    emulator.InjectFault(*product, fault);
    return {};
  }
  if (verb == "clear") {
    emulator.ClearFaults(*product);
    return {};
  }
  if (verb == "battery") {
    // battery <product>: tells it; with a level and a state: sets it.
    const Model model = ModelOf(*product);
    if (w.size() == 2) {
      const Battery b = emulator.BatteryOf(model);
      return {true, false,
              std::to_string(b.level) + "% " + ChargeStateName(b.state) + " phone " + PhoneKindName(b.phone) +
                  " step " + std::to_string(b.step.count()) + " ms"};
    }
    constexpr const char* kUsage =
        "usage: battery <product> [<level 0-255> full|charging|battery [none|iphone|samsung|other] [step-ms]]";
    // w[2] exists here: shorter lines were answered or refused above.
    std::optional<long> level = Number(w[2]);
    // Level and state are required, while phone defaults to none and step to 0 ms. "battery
    // headset 40 charging" sets 40 percent, charging, no phone, step 0. A step of up to 86400000
    // ms (one day) is accepted.
    std::optional<ChargeState> state = w.size() > 3 ? ChargeStateFromName(w[3]) : std::nullopt;
    std::optional<PhoneKind> phone = w.size() > 4 ? PhoneKindFromName(w[4]) : PhoneKind::kNone;
    std::optional<long> step = w.size() > 5 ? Number(w[5]) : 0L;
    if (!level || *level > 255 || !state || !phone || !step || *step > 86400000 || w.size() > 6)
      return Refuse(kUsage);
    Battery battery;
    battery.level = static_cast<uint8_t>(*level);
    battery.state = *state;
    battery.phone = *phone;
    battery.step = std::chrono::milliseconds(*step);
    emulator.SetBattery(model, battery);
    return {};
  }
  // A product name followed by an unknown verb ends here.
  return Refuse("unknown command; try help");
}

}  // namespace korvath::emu
