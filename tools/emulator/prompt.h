#pragma once
// The small command language of korvath-emu, one action per line:
//   plug <product> [unit]          unplug <product> [unit]
//   switch cable|receiver          link|unlink <receiver> [unit]
//   notify <product> <code> [count]
//   fault <product> <kind> [frame] [count] [delay-ms|code]
//   clear <product>                log <file>|off
//   companion <product> standard|shifted [unit]  (the companion layout, from the next plug)
//   press [unit]                   changed [unit]      (the mouse's button, settings read-back)
//   profile <0-3> [unit]           stage <0-4> [unit]  (the mouse's profile and DPI buttons)
//   kb-changed [unit]              kb-profile <0-3> [unit]
//   kb-effect <0-255> [unit]       (the keyboard's settings read-back, profile and effect keys)
//   battery <product> [<level> full|charging|battery [none|iphone|samsung|other] [step-ms]]
//                                  (the power report; one percent per step, 0 steady)
//   status                         help                quit
// Products: mouse, mouse-receiver, keyboard, keyboard-receiver, pad, headset.
// Numbers may be decimal or 0x-hex.
#include <string>
#include <string_view>

#include "emulator/emulator.h"

namespace korvath::emu {

struct PromptResult {
  bool ok = true;     // false: the line was refused (the reply says why)
  bool quit = false;  // the line asked to end the session
  std::string reply;  // text for the user, may be empty
};

PromptResult ExecuteCommand(Emulator& emulator, std::string_view line);

}  // namespace korvath::emu
