// Every class of the registration table with a creator is made by the
// control factory from its name and paints into an image without a paint
// that schedules the next one; the custom controls' rows are all filled.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/control_classes.h"
#include "ui/control.h"
#include "ui/dialog_builder.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

TEST(ControlFactory, EveryRegisteredClassIsMadeByNameAndPaints) {
  CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
  RegisterControlClasses();
  std::vector<std::string> violations;
  const ui::PaintViolationHandler before =
      ui::SetPaintViolationHandler([&](const CControlUI& control, const char* setter) {
        violations.push_back(control.GetClass().toStdString() + " " + setter);
      });
  int made = 0;
  for (const ControlClassRow& row : ControlClassTable()) {
    if (!row.creator) continue;
    std::unique_ptr<CControlUI> control(CControlFactory::GetInstance().CreateControl(row.className));
    ASSERT_NE(control, nullptr) << row.className;
    EXPECT_FALSE(control->GetClass().isEmpty()) << row.className;
    QWidget* widget = control->GetWidget();
    widget->resize(160, 90);
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image);
    ++made;
  }
  ui::SetPaintViolationHandler(before);
  EXPECT_TRUE(violations.empty()) << violations.front();
  EXPECT_GE(made, 21);
}

TEST(ControlFactory, TheCustomControlsRowsAreFilled) {
  for (const char* name :
       {"CChartViewUI", "CWndUI", "CCloudShareListItemUI", "CDeviceOptionUI", "CComboEditContainerElementUI",
        "CHandImgButtonUI", "CHandImgSelectButtonUI", "CRedioMacroButtonUI", "CAudioRecordUI"}) {
    bool found = false;
    for (const ControlClassRow& row : ControlClassTable())
      if (std::string(row.className) == name) {
        found = true;
        EXPECT_TRUE(static_cast<bool>(row.creator)) << name;
      }
    EXPECT_TRUE(found) << name;
  }
}

}  // namespace
}  // namespace korvath
