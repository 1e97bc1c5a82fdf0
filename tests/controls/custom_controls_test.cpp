// The other custom controls: the hand button's delete mark at several DPIs,
// the select button's part of a larger picture dragged within its edges,
// the audio bars' heights, the hosted widget following its place, the list
// row's menu and hot frame, the chart's bars and slices, the combo edit row
// from the shipped layout, and the element names the main window answers.
#include "controls/custom_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <cmath>
#include <memory>

#include "controls/audio_record_bars.h"
#include "controls/chart_view.h"
#include "controls/cloud_share_item.h"
#include "controls/combo_edit_element.h"
#include "controls/hand_img_button.h"
#include "controls/redio_macro_button.h"
#include "controls/wnd_host.h"
#include "support/scratch.h"
#include "ui/recording_window.h"
#include "ui/ui_driver.h"

namespace korvath {
namespace {

// A recording window laid out from XML/custom.xml whose notifications collect in `notes`, so tests
// can read which control sent what.
class CustomWindow : public test::RecordingWindow {
 public:
  CustomWindow() : RecordingWindow("XML/custom.xml") {}
  CControlUI* CreateControl(const QString& className) override {
    // Custom element names go to CreateCustomControl first; only when it returns null does the
    // recording window make a standard control.
    if (CControlUI* control = CreateCustomControl(className)) return control;
    return RecordingWindow::CreateControl(className);
  }
};

// Sends one synthetic mouse event straight to the widget, with `at` in widget coordinates and the
// global point mapped from it.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
  // Moves carry no triggering button; presses and releases are left button events.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  // On a release nothing stays held, as in Qt, where buttons() gives the state after the event.
  if (type == QEvent::MouseButtonRelease) held = Qt::NoButton;
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void Enter(QWidget* widget, QPoint at) {
  const QPointF local(at);
  // The same point serves as local and scene position; only the global one is mapped.
  QEnterEvent enter(local, local, widget->mapToGlobal(local));
  QApplication::sendEvent(widget, &enter);
}

void Leave(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget, &leave);
}

void ClickAt(QWidget* widget, QPoint at) {
  // The release reaches SendMouse with no buttons held, so this is a complete left click at one
  // point.
  SendMouse(widget, QEvent::MouseButtonPress, at);
  SendMouse(widget, QEvent::MouseButtonRelease, at);
}

// A PNG of one colour, or of a colour per pixel.
QString WriteImage(const test::ScratchDir& dir, const std::string& name, QSize size,
                   const std::function<QRgb(int, int)>& colour) {
  // Filled pixel by pixel from `colour`; a failed save is recorded as a test failure, but the path
  // is still returned.
  QImage image(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, colour(x, y));
  const QString path = QString::fromStdString((dir.path() / name).string());
  EXPECT_TRUE(image.save(path));
  return path;
}

class CustomControls : public testing::Test {
 protected:
  void SetUp() override {
    // The resource manager is one shared instance, so it is released and pointed at the test skin
    // before the window is created; otherwise layouts and images could come from whatever an
    // earlier test set.
    CResourceManager::GetInstance().Release();
    CResourceManager::GetInstance().SetSkinPath(QString(KORVATH_TEST_SKIN));
    ASSERT_TRUE(window.Create(nullptr, "custom"));
    window.ShowWindow(true, false);
    // Showing the window and then draining events lets the layout run, so widget sizes are final
    // before a test reads them.
    UiDriver::ProcessEvents();
  }
  void SetDpi(int dpi) {
    // Changes the manager's DPI and resizes the window to 400 units at that scale, for example 400
    // x 144 / 96 = 600 pixels a side; events are drained so the controls are placed again.
    window.GetManager().SetDPI(dpi);
    window.resize(400 * dpi / 96, 400 * dpi / 96);
    UiDriver::ProcessEvents();
  }
  template <typename T>
  T* Get(const char* name) {
    // dynamic_cast yields null both for an unknown name and for a control of another type; the
    // failure is recorded and null returned, so callers still ASSERT before use.
    auto* control = dynamic_cast<T*>(window.FindControl(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  CustomWindow window;
  test::ScratchDir dir;
};

TEST_F(CustomControls, HandButtonSplitsTheClickAtTheDeleteMarkAtEveryDpi) {
  // Every check is repeated at 100%, 125%, 150% and 200% scale, because the mark's square scales
  // with the button.
  for (int dpi : {96, 120, 144, 192}) {
    SetDpi(dpi);
    auto* hand = Get<CHandImgButtonUI>("hand");
    ASSERT_NE(hand, nullptr);
    QWidget* w = hand->GetWidget();
    // The scale factor: 120 dpi gives 1.25, so the 200-unit button is 250 pixels wide and the mark
    // is 25 pixels a side.
    const double s = dpi / 96.0;
    ASSERT_EQ(w->width(), std::lround(200 * s)) << dpi;
    // The square from its definition: 20 units, 30 left of the right edge, 29 above the bottom.
    const double left = w->width() - 30 * s, top = w->height() - 29 * s, side = 20 * s;
    struct Case {
      const char* where;
      QPointF at;
      const char* expected;
    } const cases[] = {
        {"the mark's centre", {left + side / 2, top + side / 2}, "click_handdelete"},
        {"inside its top left corner", {left + 1, top + 1}, "click_handdelete"},
        {"inside its bottom right corner", {left + side - 2, top + side - 2}, "click_handdelete"},
        {"left of the mark", {left - 3, top + side / 2}, "click"},
        {"above the mark", {left + side / 2, top - 3}, "click"},
        {"right of the mark", {left + side + 3, top + side / 2}, "click"},
        {"the button's centre", {w->width() / 2.0, w->height() / 2.0}, "click"},
    };
    for (const Case& c : cases) {
      window.notes.clear();
      // Points are floored to whole pixels. With fractional edges such as 250 - 37.5 = 212.5 at
      // 120 dpi, the probes 1 and 2 units inside the square still land inside it.
      const QPoint at(static_cast<int>(std::floor(c.at.x())), static_cast<int>(std::floor(c.at.y())));
      ClickAt(w, at);
      QStringList kinds;
      // The pointer's comings and goings are another test's matter.
      for (const test::Received& r : window.notes)
        if (r.sender == "hand" && r.type != "msenter" && r.type != "msleave") kinds << r.type;
      // Exactly one click note of the expected kind is wanted, so a press on the mark must not
      // also report a plain click.
      EXPECT_EQ(kinds, QStringList{c.expected}) << "DPI " << dpi << ", " << c.where;
    }
    // A release outside the button is no click of either kind.
    window.notes.clear();
    // The press is inside at (5, 5), and the release is 5 pixels past the right edge.
    SendMouse(w, QEvent::MouseButtonPress, QPoint(5, 5));
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(w->width() + 5, 5));
    // Only pointer enter and leave notes may appear; any click note fails.
    for (const test::Received& r : window.notes)
      EXPECT_TRUE(r.type == "msenter" || r.type == "msleave")
          << "DPI " << dpi << ": " << r.type.toStdString();
  }
}

TEST_F(CustomControls, HandButtonDrawsTheMarkHotOnlyUnderThePointer) {
  // Each delete image is solid, so the pixel at the mark's centre tells which image, if any, was
  // drawn; kBack is what shows there with no mark.
  const QRgb kNormal = qRgb(255, 0, 0), kHot = qRgb(0, 255, 0), kBack = qRgb(0, 0, 255);
  auto* hand = Get<CHandImgButtonUI>("hand");
  ASSERT_NE(hand, nullptr);
  hand->SetAttribute("deletenormalimage",
                     WriteImage(dir, "normal.png", {8, 8}, [&](int, int) { return kNormal; }));
  hand->SetAttribute("deletehotimage", WriteImage(dir, "hot.png", {8, 8}, [&](int, int) { return kHot; }));
  QWidget* w = hand->GetWidget();
  // The centre of the delete mark's rectangle is where each step samples; `away` at (20, 20) is
  // expected to show the normal mark, not the hot one.
  const QPoint mark = hand->DeleteMarkRect().center();
  const QPoint away(20, 20);
  // The steps run in order and share the widget's hover state: each clears the notes, acts, then
  // checks the notes sent and the colour at the mark.
  struct Step {
    const char* what;
    std::function<void()> act;
    QRgb atMark;
    QStringList notes;
  } const steps[] = {
      {"the pointer away: no mark", [&] { Leave(w); }, kBack, {"msleave"}},
      {"entered away from the mark", [&] { Enter(w, away); }, kNormal, {"msenter"}},
      {"moved onto the mark", [&] { SendMouse(w, QEvent::MouseMove, mark, Qt::NoButton); }, kHot, {}},
      {"moved off it", [&] { SendMouse(w, QEvent::MouseMove, away, Qt::NoButton); }, kNormal, {}},
      {"left", [&] { Leave(w); }, kBack, {"msleave"}},
  };
  for (const Step& step : steps) {
    window.notes.clear();
    step.act();
    QStringList kinds;
    for (const test::Received& r : window.notes) kinds << r.type;
    EXPECT_EQ(kinds, step.notes) << step.what;
    // grab() paints the widget as it is now; alpha is masked off so only RGB is compared.
    EXPECT_EQ(w->grab().toImage().pixel(mark) & 0xFFFFFF, step.atMark & 0xFFFFFF) << step.what;
  }
}

TEST_F(CustomControls, SelectButtonShowsAButtonSizedPartDraggedWithinThePicture) {
  auto* select = Get<CHandImgSelectButtonUI>("select");
  ASSERT_NE(select, nullptr);
  QWidget* w = select->GetWidget();
  // The layout sizes this button 100 x 80, and the picture below is 300 x 200.
  ASSERT_EQ(w->size(), QSize(100, 80));
  // Each pixel's red is its x modulo 256 and its green is its y, so a drawn pixel tells which part
  // of the picture is shown.
  const QString big =
      WriteImage(dir, "big.png", {300, 200}, [](int x, int y) { return qRgb(x % 256, y, 0); });
  select->SetAttribute("handimage", big);
  // Set without a source, the shown image gets a source clause for the button-sized part at the
  // top left.
  EXPECT_EQ(select->ShownImage(), QString("file='%1' source='0,0,100,80'").arg(big));
  // Drags from the press point, one after another: the part moves as the
  // pointer does, and stops at the picture's edges (300 - 100 = 200 across,
  // 200 - 80 = 120 down).
  struct Drag {
    const char* what;
    QPoint by;
    QPoint partAt;  // where the part's top left is afterwards
  } const drags[] = {
      {"a small move", {30, 20}, {30, 20}},
      {"far right and down", {1000, 900}, {200, 120}},
      {"far left and up", {-1000, -900}, {0, 0}},
      {"right only, past the edge", {250, 0}, {200, 0}},
      {"down only, to the edge", {0, 120}, {200, 120}},
      {"back a little", {-5, -7}, {195, 113}},
  };
  // Every drag presses at (50, 40), moves by `by` and releases. The part's offset carries over
  // from drag to drag and is clamped to 0..200 across and 0..120 down: the last drag starts at
  // (200, 120), moves by (-5, -7) and ends at (195, 113).
  for (const Drag& d : drags) {
    const QPoint press(50, 40);
    SendMouse(w, QEvent::MouseButtonPress, press);
    SendMouse(w, QEvent::MouseMove, press + d.by);
    SendMouse(w, QEvent::MouseButtonRelease, press + d.by);
    EXPECT_EQ(select->SourceRect(), QRect(d.partAt, QSize(100, 80))) << d.what;
  }
  // The source clause gives right as left plus width and bottom as top plus height: 195 + 100 =
  // 295 and 113 + 80 = 193.
  EXPECT_EQ(select->ShownImage(), QString("file='%1' source='195,113,295,193'").arg(big));
  // The part drawn is that part of the picture: its top left pixel.
  const QRect source = select->SourceRect();
  // The grab's top left pixel should be picture pixel (195, 113), that is red 195 and green 113.
  EXPECT_EQ(w->grab().toImage().pixel(0, 0) & 0xFFFFFF,
            qRgb(source.left() % 256, source.top(), 0) & 0xFFFFFF);
  // A picture no larger than the button is shown whole.
  const QString small = WriteImage(dir, "small.png", {60, 50}, [](int, int) { return qRgb(1, 2, 3); });
  // The 60 x 50 picture fits inside the 100 x 80 button. It is given in file='...' form, yet
  // ShownImage returns the bare path with no source clause.
  select->SetAttribute("handimage", QString("file='%1'").arg(small));
  EXPECT_EQ(select->ShownImage(), small);
  SendMouse(w, QEvent::MouseButtonPress, {10, 10});
  SendMouse(w, QEvent::MouseMove, {40, 40});
  SendMouse(w, QEvent::MouseButtonRelease, {40, 40});
  // After a drag the source is still the whole picture, because there is no room to move the part.
  EXPECT_EQ(select->SourceRect(), QRect(0, 0, 60, 50)) << "nothing to drag";
}

TEST_F(CustomControls, SelectButtonCursorNames) {
  struct Case {
    const char* name;
    Qt::CursorShape shape;
  } const cases[] = {
      {"arrow", Qt::ArrowCursor},    {"ibeam", Qt::IBeamCursor},        {"wait", Qt::WaitCursor},
      {"cross", Qt::CrossCursor},    {"uparrow", Qt::UpArrowCursor},    {"size", Qt::SizeAllCursor},
      {"icon", Qt::ArrowCursor},     {"sizenwse", Qt::SizeFDiagCursor}, {"sizenesw", Qt::SizeBDiagCursor},
      {"sizewe", Qt::SizeHorCursor}, {"sizens", Qt::SizeVerCursor},     {"sizeall", Qt::SizeAllCursor},
      {"no", Qt::ForbiddenCursor},   {"hand", Qt::PointingHandCursor},  {"HAND", Qt::PointingHandCursor}};
  auto* select = Get<CHandImgSelectButtonUI>("select");
  ASSERT_NE(select, nullptr);
  // Before any change, the cursor comes from the layout's own attribute.
  EXPECT_EQ(select->GetWidget()->cursor().shape(), Qt::SizeAllCursor) << "from the layout";
  // Names match regardless of case ('HAND' works), 'icon' gives the arrow, and 'size' and
  // 'sizeall' both give the four-way cursor.
  for (const Case& c : cases) {
    EXPECT_TRUE(select->SetAttribute("cursor", c.name)) << c.name;
    EXPECT_EQ(select->GetWidget()->cursor().shape(), c.shape) << c.name;
  }
  select->SetAttribute("cursor", "wait");
  select->SetAttribute("cursor", "spinning");
  // An unknown name is ignored: after 'wait' and then 'spinning', the cursor is still the wait
  // cursor.
  EXPECT_EQ(select->GetWidget()->cursor().shape(), Qt::WaitCursor) << "an unknown name changes nothing";
}

// What one column of the bars should be: black from the bottom up to
// `bar` pixels, the background above.
void ExpectColumn(const QImage& image, int x, int bar, QRgb back, const std::string& what) {
  const int h = image.height();
  // Rows count from the top, so a bar of `bar` pixels fills rows h - bar to h - 1; only the first
  // wrong pixel is reported, keeping one bad column to one failure.
  for (int y = 0; y < h; ++y) {
    const QRgb expected = y >= h - bar ? qRgb(0, 0, 0) : back;
    if ((image.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF)) {
      ADD_FAILURE() << what << ": column " << x << " row " << y << " of a bar " << bar << " high";
      return;
    }
  }
}

TEST_F(CustomControls, AudioBarsAreOnePixelEveryTwoWithHeightsFromTheLevels) {
  const QRgb kBack = qRgb(10, 20, 30);
  // Some worked values: 41 x 200 / 8192 = 1.0009 makes one pixel, while 40 x 200 = 8000 falls
  // short of 8192; 255 x 1024 / 8192 = 31.875 truncates to 31; levels past 8192 stop at the
  // height, and negatives draw nothing.
  struct Case {
    const char* what;
    int height;
    int level;
    int bar;  // level x height / 8192, whole pixels, at most the height
  } const cases[] = {
      {"zero", 200, 0, 0},
      {"one", 200, 1, 0},
      {"just short of a pixel", 200, 40, 0},
      {"one pixel", 200, 41, 1},
      {"half", 200, 4096, 100},
      {"full", 200, 8192, 200},
      {"beyond full", 200, 20000, 200},
      {"negative", 200, -50, 0},
      {"the built ramp's top", 1024, 255, 31},
      {"eight in 1024", 1024, 8, 1},
      {"seven in 1024", 1024, 7, 0},
  };
  for (const Case& c : cases) {
    CAudioRecordUI bars;
    bars.SetBkColor(QColor(kBack));
    bars.resize(9, c.height);  // room for the bars at 0, 2, 4, 6 and 8
    // Every level is set, which replaces the built ramp: only level 2 gets the case's value, drawn
    // in column 2 x 2 = 4, and the other bar columns must stay empty.
    for (int i = 0; i < CAudioRecordUI::kLevelCount; ++i) bars.SetLevel(i, i == 2 ? c.level : 0);
    QImage image(bars.size(), QImage::Format_ARGB32);
    bars.render(&image);
    // All nine columns are checked, so the one-pixel gaps at odd x and the zero bars must show the
    // background.
    for (int x = 0; x < 9; ++x) ExpectColumn(image, x, x == 4 ? c.bar : 0, kBack, c.what);
  }
  // As built the levels are 0 to 255: at 1024 pixels bar i is i x 1024 / 8192 = i / 8 high.
  CAudioRecordUI ramp;
  ramp.SetBkColor(QColor(kBack));
  // The width holds every bar column plus ten to spare, and the levels are left as built.
  ramp.resize(2 * CAudioRecordUI::kLevelCount + 10, 1024);
  QImage image(ramp.size(), QImage::Format_ARGB32);
  ramp.render(&image);
  // Bar i sits in column 2i, with an empty column after it: bar 7 is 0 high, bar 8 is 1 and bar
  // 255 is 31.
  for (int i : {0, 7, 8, 100, 254, 255}) {
    ExpectColumn(image, 2 * i, i / 8, kBack, "ramp bar " + std::to_string(i));
    ExpectColumn(image, 2 * i + 1, 0, kBack, "gap after ramp bar " + std::to_string(i));
  }
  // A column past the last bar stays background.
  ExpectColumn(image, 2 * CAudioRecordUI::kLevelCount + 4, 0, kBack, "past the 256 bars");
}

TEST_F(CustomControls, HostedWidgetFollowsItsPlaceAndVisibility) {
  auto* host = Get<CWndUI>("host");
  ASSERT_NE(host, nullptr);
  // A child of the window, and a window of its own.
  auto* child = new QWidget(&window);
  auto own = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  struct Case {
    const char* what;
    QWidget* hosted;
  } const cases[] = {{"a child of the window", child}, {"a window of its own", own.get()}};
  for (const Case& c : cases) {
    host->Attach(c.hosted);
    const QPoint global = host->GetWidget()->mapToGlobal(QPoint(0, 0));
    // A top-level widget is placed in screen coordinates and a child in its parent window's, so
    // for the child the control's screen origin is mapped back into the window.
    const QPoint expected = c.hosted->isWindow() ? global : window.mapFromGlobal(global);
    // The control is 120 x 50 at 96 dpi, and attaching places the hosted widget over it and shows
    // it.
    EXPECT_EQ(c.hosted->geometry(), QRect(expected, QSize(120, 50))) << c.what;
    EXPECT_TRUE(c.hosted->isVisible()) << c.what;
    host->SetVisible(false);
    EXPECT_FALSE(c.hosted->isVisible()) << c.what << ": hidden with the control";
    host->SetVisible(true);
    EXPECT_TRUE(c.hosted->isVisible()) << c.what << ": shown with it";
    // Placed again: a new size at a new DPI.
    SetDpi(192);
    // At 192 dpi the control, and with it the hosted widget, doubles to 240 x 100.
    EXPECT_EQ(c.hosted->size(), QSize(240, 100)) << c.what;
    const QPoint moved = host->GetWidget()->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(c.hosted->pos(), c.hosted->isWindow() ? moved : window.mapFromGlobal(moved)) << c.what;
    // DPI goes back to 96 so that the next case starts from the same layout.
    SetDpi(96);
    // The window hides: so does what it hosts.
    window.hide();
    EXPECT_FALSE(c.hosted->isVisible()) << c.what;
    window.ShowWindow(true, false);
    UiDriver::ProcessEvents();
    // Showing the window again and draining events brings the hosted widget back.
    EXPECT_TRUE(c.hosted->isVisible()) << c.what;
    // The widget is detached before the next case, so only one widget is hosted at a time.
    host->Attach(nullptr);
  }
}

TEST_F(CustomControls, ShareRowSendsItsMenuOnlyWhenEnabledAndFramesItselfWhenHot) {
  auto* first = Get<CCloudShareListItemUI>("share_0");
  auto* second = Get<CCloudShareListItemUI>("share_1");
  ASSERT_TRUE(first && second);
  // Row share_0 has its menu enabled and share_1 does not; `index` is the row's place, which
  // should come back as wParam.
  struct Case {
    const char* what;
    CCloudShareListItemUI* row;
    bool menu;
    uintptr_t index;
  } const cases[] = {{"menu enabled", first, true, 0}, {"menu not enabled", second, false, 1}};
  for (const Case& c : cases) {
    QWidget* w = c.row->GetWidget();
    const QPoint at(7, 9);
    window.notes.clear();
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    // The context menu is sent before the fence, so its note, if any, comes first.
    QApplication::sendEvent(w, &context);
    // A fence: a double click always reports itself.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &twice);
    std::vector<test::Received> seen = window.notes;
    // There are two notes with the menu enabled (menu, then itemactivate) and one without.
    ASSERT_EQ(seen.size(), c.menu ? 2u : 1u) << c.what;
    if (c.menu) {
      EXPECT_EQ(seen[0].type, "menu") << c.what;
      EXPECT_EQ(seen[0].sender, c.row->GetName()) << c.what;
      EXPECT_EQ(seen[0].wParam, c.index) << c.what;
      // lParam packs the screen point of the click; UnpackScreenPoint must give back the mapped
      // global position.
      EXPECT_EQ(UnpackScreenPoint(seen[0].lParam), w->mapToGlobal(at)) << c.what;
    }
    EXPECT_EQ(seen.back().type, "itemactivate") << c.what;
    EXPECT_EQ(seen.back().sender, c.row->GetName()) << c.what;
    // The frame in the list's hot border colour, only while the pointer is over the row.
    const QPoint corner(0, 0), inside(w->width() / 2, w->height() / 2);
    // While the row is not hot, even its corner shows the row's fill colour 0x000080, with no
    // frame.
    EXPECT_EQ(w->grab().toImage().pixel(corner) & 0xFFFFFF, 0x000080u) << c.what << ": not hot";
    // Entering makes the row hot, and then both its top left and bottom right corners take the
    // frame colour 0xFF0000.
    Enter(w, inside);
    QImage hot = w->grab().toImage();
    EXPECT_EQ(hot.pixel(corner) & 0xFFFFFF, 0xFF0000u) << c.what << ": hot";
    EXPECT_EQ(hot.pixel(w->width() - 1, w->height() - 1) & 0xFFFFFF, 0xFF0000u) << c.what << ": hot";
    // The middle keeps the fill, so the hot state draws only a border.
    EXPECT_EQ(hot.pixel(inside) & 0xFFFFFF, 0x000080u) << c.what << ": only a frame";
    Leave(w);
    // After the pointer leaves, the frame is gone again.
    EXPECT_EQ(w->grab().toImage().pixel(corner) & 0xFFFFFF, 0x000080u) << c.what << ": left";
  }
}

TEST(ChartView, BarsStandOnTheBottomInProportionAndPieSlicesGoClockwise) {
  CChartViewUI chart;
  chart.resize(300, 100);
  // The attribute value 'histpgram' is the one that selects the bar view, as IsBarView confirms.
  chart.SetAttribute("view", "histpgram");
  ASSERT_TRUE(chart.IsBarView());
  // With the values 1, 2 and 4, the largest fills the 100-pixel height, so 1 gives 25 pixels and 2
  // gives 50.
  chart.Add("a", 1);
  chart.Add("b", 2);
  chart.Add("c", 4);
  QImage image(chart.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // The tallest fills the height; the others in proportion, each in its slot of 100 pixels.
  const int heights[] = {25, 50, 100};
  for (int i = 0; i < 3; ++i) {
    const QRect bar = chart.BarRect(i);
    EXPECT_EQ(bar.height(), heights[i]) << "bar " << i;
    EXPECT_EQ(bar.bottom(), 99) << "bar " << i;
    EXPECT_GE(bar.left(), i * 100) << "bar " << i;
    EXPECT_LE(bar.right(), i * 100 + 99) << "bar " << i;
    // Half way up each bar, the pixel is that bar's slice colour, compared with alpha.
    EXPECT_EQ(image.pixel(bar.center().x(), 99 - heights[i] / 2), CChartViewUI::SliceColour(i).rgba())
        << "bar " << i;
    // Only bars with room above them are probed two pixels over their top; for the 100-pixel bar,
    // 99 - 100 - 2 would fall outside the image.
    if (heights[i] < 98) {
      EXPECT_EQ(image.pixel(bar.center().x(), 99 - heights[i] - 2) & 0xFFFFFF, 0xFFFFFFu)
          << "above bar " << i;
    }
  }
  // pillarimagewidth fixes the bar width in pixels.
  chart.SetAttribute("pillarimagewidth", "10");
  EXPECT_EQ(chart.BarRect(0).width(), 10);

  CChartViewUI pie;
  pie.resize(100, 100);
  pie.Add("left", 1);
  pie.Add("right", 1);
  // A zero value takes no slice, so the two ones split the circle into halves.
  pie.Add("nothing", 0);
  QImage round(pie.size(), QImage::Format_ARGB32);
  round.fill(Qt::white);
  pie.render(&round, QPoint(), QRegion(), QWidget::DrawChildren);
  // From twelve o'clock clockwise: the first half is the right one.
  EXPECT_EQ(round.pixel(75, 50), CChartViewUI::SliceColour(0).rgba());
  // (25, 50), left of the centre, falls in the second half.
  EXPECT_EQ(round.pixel(25, 50), CChartViewUI::SliceColour(1).rgba());
  EXPECT_EQ(round.pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu) << "outside the circle";
}

TEST(OtherControls, ElementNamesAndKeptAttributes) {
  struct Case {
    const char* element;
    const char* className;
  } const cases[] = {{"HandImgButton", "HandImgButton"},
                     {"handimgselectbutton", "HandImgSelectButton"},
                     {"RedioMacroButton", "RedioMacroButton"},
                     {"AudioRecord", "AudioRecord"},
                     {"ComboEditContainerElement", "ComboEditContainerElement"},
                     {"Wnd", "Wnd"},
                     {"ChartView", "ChartView"},
                     {"CloudShareListItemUI", "CloudShareListItemUI"}};
  for (const Case& c : cases) {
    // Each element name gives a control of the stated class, and the lower-case
    // 'handimgselectbutton' is accepted too.
    std::unique_ptr<CControlUI> control(CreateCustomControl(c.element));
    ASSERT_NE(control, nullptr) << c.element;
    EXPECT_EQ(control->GetClass(), c.className) << c.element;
  }
  // A standard name, or a mere prefix of a custom one, gives null, leaving the control to the
  // default factory.
  EXPECT_EQ(CreateCustomControl("Button"), nullptr);
  EXPECT_EQ(CreateCustomControl("HandImg"), nullptr);
  CRedioMacroButtonUI redio;
  // The radio image attribute is kept as its raw string.
  EXPECT_TRUE(redio.SetAttribute("redioimage", "file='macro/radio.png'"));
  EXPECT_EQ(redio.GetRedioImage(), "file='macro/radio.png'");
  CChartViewUI chart;
  // Every listed chart attribute is accepted, and the 'true' given to showhtml and showtext turns
  // those on.
  for (const char* name :
       {"shadowimage", "shadowimageheight", "pillarimage", "pillarimagewidth", "showhtml", "showtext"})
    EXPECT_TRUE(chart.SetAttribute(name, "true")) << name;
  EXPECT_TRUE(chart.ShowsText());
  EXPECT_TRUE(chart.ShowsHtml());
}

TEST(ComboEditRow, BuiltFromTheShippedLayoutWithItsTwoLabelsAndDelayEdit) {
  CResourceManager::GetInstance().Release();
  // This row loads its layout from the shipped skin under KORVATH_DATA_DIR rather than from the
  // test skin, so the manager is released and repointed first.
  CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
  CComboEditContainerElementUI row;
  ASSERT_TRUE(row.IsBuilt());
  row.SetTexts("Key A", "Press");
  EXPECT_EQ(row.GetText1(), "Key A");
  EXPECT_EQ(row.GetText2(), "Press");
  EXPECT_EQ(row.GetDelay(), -1) << "an empty edit holds no delay";
  row.SetDelay(250);
  EXPECT_EQ(row.GetDelay(), 250);
  // The delay edit accepts digits only.
  EXPECT_TRUE(row.GetDelayEdit()->IsNumberOnly());
  // Rows of one list find their own children.
  CComboEditContainerElementUI other;
  other.SetTexts("Key B", "Release");
  // Setting the other row's texts leaves this row's texts unchanged.
  EXPECT_EQ(row.GetText1(), "Key A");
  EXPECT_EQ(other.GetText1(), "Key B");
}

}  // namespace
}  // namespace korvath
