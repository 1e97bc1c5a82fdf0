#pragma once
// The program's own control classes that layouts may name, in the order
// they are registered with the control factory. A class joins the table
// with its creator once it exists; until then its row has none and is not
// registered.
#include <QString>
#include <vector>

#include "ui/dialog_builder.h"

namespace korvath {

struct ControlClassRow {
  const char* className;
  CControlFactory::Creator creator;  // empty while the class is not built
};

const std::vector<ControlClassRow>& ControlClassTable();

// Registers every row that has a creator; returns how many were registered.
int RegisterControlClasses();

}  // namespace korvath
