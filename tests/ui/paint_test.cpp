// Paints that schedule paints: a control's paint handler must not call a
// setter that repaints, or an idle window repaints without end. The layer
// reports such a call (an assert in debug builds); these tests catch it with
// a recording handler and show that a selected option's look comes from its
// paint, not from setters around it. Skin images are made once per size.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <map>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "ui/control.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

// Counts paint events per widget.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints[watched];
    return false;
  }
  std::map<QObject*, int> paints;
};

// Runs the event loop until every event posted so far has run: repaint
// requests are posted at low priority, so a low-priority event posted now
// runs after them.
class Fence : public QObject {
 public:
  bool Pass() {
    passed_ = false;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
    QElapsedTimer clock;
    clock.start();
    while (!passed_ && clock.elapsed() < 10000) UiDriver::ProcessEvents();
    return passed_;
  }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    passed_ = true;
    return true;
  }

 private:
  bool passed_ = false;
};

bool RunUntil(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) UiDriver::ProcessEvents();
  return done();
}

struct Violation {
  std::string control;
  std::string setter;
};

class PaintRules : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = ui::SetPaintViolationHandler([this](const CControlUI& control, const char* setter) {
      violations.push_back({control.GetName().toStdString(), setter});
    });
    qApp->installEventFilter(&counter);
    host.resize(240, 60);
  }
  void TearDown() override {
    qApp->removeEventFilter(&counter);
    ui::SetPaintViolationHandler(previous_);
  }
  // Shows the host and runs until `widget` has painted once, then until
  // everything that paint posted has run.
  void ShowAndPaint(QWidget* widget) {
    host.show();
    ASSERT_TRUE(RunUntil([&] { return counter.paints[widget] > 0; }));
    ASSERT_TRUE(fence.Pass());
    ASSERT_TRUE(fence.Pass());
  }

  std::vector<Violation> violations;
  PaintCounter counter;
  Fence fence;
  QWidget host;

 private:
  ui::PaintViolationHandler previous_;
};

// A label whose paint handler changes its own colour: the defect the layer reports.
class SelfRepaintingLabel : public CLabelUI {
 public:
  using CLabelUI::CLabelUI;

 protected:
  void paintEvent(QPaintEvent* event) override {
    CLabelUI::paintEvent(event);
    ui::PaintScope scope;
    SetTextColor(QColor(1, 2, 3));
  }
};

TEST_F(PaintRules, ASetterCalledFromAPaintHandlerIsReported) {
  auto* label = new SelfRepaintingLabel(&host);
  label->SetName("looping");
  label->SetText("text");
  label->GetWidget()->resize(200, 40);
  label->SetBkColor(QColor(0, 0, 0));  // outside a paint: fine
  EXPECT_TRUE(violations.empty());
  ShowAndPaint(label);
  ASSERT_FALSE(violations.empty());
  EXPECT_EQ(violations[0].control, "looping");
  EXPECT_EQ(violations[0].setter, "SetTextColor");
}

TEST_F(PaintRules, NestedPaintScopesEndTogether) {
  EXPECT_FALSE(ui::InPaint());
  {
    ui::PaintScope outer;
    {
      ui::PaintScope inner;
      EXPECT_TRUE(ui::InPaint());
    }
    EXPECT_TRUE(ui::InPaint()) << "the outer paint still runs";
  }
  EXPECT_FALSE(ui::InPaint());
}

// Whether the option's text shows in red anywhere (the red channel well above the others).
bool ShowsRed(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 160 && c.green() < 80 && c.blue() < 80) return true;
    }
  return false;
}

// A selected option with a selected text colour used to set that colour and
// set it back around each paint; each set repainted it, so a window showing
// one repainted without end.
TEST_F(PaintRules, ASelectedOptionPaintsItsSelectedTextColourOnce) {
  auto* option = new COptionUI(&host);
  option->SetName("tab");
  option->GetWidget()->resize(220, 50);
  option->SetBkColor(QColor(0, 0, 0));
  option->SetTextColor(QColor(0, 200, 0));
  QFont font = option->GetWidget()->font();
  font.setPixelSize(30);
  font.setBold(true);
  option->GetWidget()->setFont(font);
  option->SetText("MMMM");
  option->SetAttribute("selectedtextcolor", "#FFFF0000");
  option->Selected(true);
  ShowAndPaint(option->GetWidget());

  // Idle: nothing more is painted once the first paint and what it posted have run.
  counter.paints.clear();
  ASSERT_TRUE(fence.Pass());
  ASSERT_TRUE(fence.Pass());
  EXPECT_EQ(counter.paints[option->GetWidget()], 0);
  EXPECT_TRUE(violations.empty());

  EXPECT_TRUE(ShowsRed(option->GetWidget())) << "selected: the selected text colour";
  EXPECT_EQ(option->GetTextColor(), QColor(0, 200, 0)) << "the text colour itself is left alone";
  option->Selected(false);
  EXPECT_FALSE(ShowsRed(option->GetWidget())) << "not selected: the text colour";
  EXPECT_TRUE(violations.empty());
}

// Skin images are made once per size: a paint draws the copy instead of
// rendering the vector image or scaling the bitmap again.
TEST(SkinImages, AWholeImageIsMadeOncePerSize) {
  test::ScratchDir scratch;
  scratch.Write("box.svg",
                "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                "<rect width='10' height='10' fill='#ff0000'/></svg>");
  QImage dot(4, 4, QImage::Format_ARGB32);
  dot.fill(QColor(0, 0, 255));
  ASSERT_TRUE(dot.save(QString::fromStdString((scratch.path() / "dot.png").string())));
  CResourceManager& resources = CResourceManager::GetInstance();
  const QString previous = resources.GetSkinPath();
  resources.SetSkinPath(QString::fromStdString(scratch.path().string()));

  struct Case {
    const char* file;
    QColor colour;
  };
  for (const Case& c : {Case{"box.svg", QColor(255, 0, 0)}, Case{"dot.png", QColor(0, 0, 255)}}) {
    const QPixmap small = resources.GetImageAtSize(c.file, QSize(40, 20));
    ASSERT_FALSE(small.isNull()) << c.file;
    EXPECT_EQ(small.size(), QSize(40, 20)) << c.file;
    EXPECT_EQ(small.toImage().pixelColor(20, 10), c.colour) << c.file;
    EXPECT_EQ(resources.GetImageAtSize(c.file, QSize(40, 20)).cacheKey(), small.cacheKey())
        << c.file << ": the same size is the same copy";
    const QPixmap large = resources.GetImageAtSize(c.file, QSize(80, 40));
    EXPECT_EQ(large.size(), QSize(80, 40)) << c.file;
    EXPECT_NE(large.cacheKey(), small.cacheKey()) << c.file;

    // Drawn through the layer's image string, at the target's size.
    QImage target(40, 20, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    {
      QPainter painter(&target);
      ui::DrawImage(painter, target.rect(), c.file);
    }
    EXPECT_EQ(target.pixelColor(20, 10), c.colour) << c.file;
  }
  EXPECT_TRUE(resources.GetImageAtSize("missing.svg", QSize(10, 10)).isNull());
  EXPECT_TRUE(resources.GetImageAtSize("box.svg", QSize(0, 10)).isNull());
  resources.SetSkinPath(previous);
}

}  // namespace
}  // namespace korvath
