// The window's one scale on a large screen, at device pixel ratio 1 and 2.
// CTest runs this program twice on an offscreen screen of 1920 x 1080
// logical pixels: once at ratio 1, once as a 3840 x 2160 screen at ratio 2
// (KORVATH_TEST_SCREEN_RATIO tells which, see CMakeLists.txt); and once on
// two screens, a large and a small one, for a move between them.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cstdlib>

#include "app/main_wnd.h"
#include "support/scratch.h"
#include "ui/resource_manager.h"

namespace korvath {
namespace {

TEST(WindowScale, OneScaleOnALargeScreen) {
  const char* ratioText = std::getenv("KORVATH_TEST_SCREEN_RATIO");
  ASSERT_NE(ratioText, nullptr) << "run through ctest, which sets the screen up";
  const qreal ratio = std::atof(ratioText);
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  // The screen is what the test asks for; otherwise the sizes below prove nothing.
  ASSERT_EQ(screen->geometry().size(), QSize(1920, 1080));
  ASSERT_EQ(screen->devicePixelRatio(), ratio);

  test::ScratchDir config;
  test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
  CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
  ASSERT_TRUE(CResourceManager::GetInstance().LoadResource("res.xml"));
  CMainWnd window;
  ASSERT_TRUE(window.Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572)));
  window.LayoutPass();

  // Ratio 1: the large-monitor rule makes it 1.5 times the 1000 x 640
  // design. Ratio 2: Qt doubles it already; the rule must not add 1.5 on
  // top (that would be 3000 x 1920 device pixels).
  const QSize logical = ratio > 1 ? QSize(1000, 640) : QSize(1500, 960);
  EXPECT_EQ(window.size(), logical) << "ratio " << ratio;
  EXPECT_EQ(window.size() * window.devicePixelRatio(), ratio > 1 ? QSize(2000, 1280) : QSize(1500, 960))
      << "device pixels at ratio " << ratio;
  EXPECT_EQ(window.GetManager().GetDPI(), ratio > 1 ? 96 : 144);
}

// Run on two screens (see CMakeLists.txt): a large one and a small one.
TEST(WindowScale, FollowsAMoveToAnotherScreen) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(screens.size(), 2) << "run through ctest, which sets the two screens up";
  QScreen* large = screens[0]->geometry().width() > screens[1]->geometry().width() ? screens[0] : screens[1];
  QScreen* small = large == screens[0] ? screens[1] : screens[0];
  ASSERT_EQ(large->geometry().size(), QSize(1920, 1080));
  ASSERT_EQ(small->geometry().size(), QSize(1280, 720));

  test::ScratchDir config;
  test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
  CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
  ASSERT_TRUE(CResourceManager::GetInstance().LoadResource("res.xml"));
  CMainWnd window;
  ASSERT_TRUE(window.Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572)));
  ASSERT_NE(window.windowHandle(), nullptr) << "the native window exists to follow its screen";
  window.windowHandle()->setScreen(large);
  window.LayoutPass();
  ASSERT_EQ(window.size(), QSize(1500, 960));

  // The window system moves the window: no call of ours, only its signal.
  window.windowHandle()->setScreen(small);
  EXPECT_EQ(window.GetManager().GetDPI(), 96);
  EXPECT_EQ(window.size(), QSize(1000, 640));
  window.windowHandle()->setScreen(large);
  EXPECT_EQ(window.size(), QSize(1500, 960));
}

TEST(WindowScale, TheRuleIsDecidedInLogicalPixelsAndNeverStacked) {
  struct Case {
    QSize logical;
    qreal ratio;
    int dpi;
  } cases[] = {
      {{1920, 1080}, 1.0, 144},  // a large screen, no scaling by the window system
      {{1920, 1080}, 2.0, 96},   // 4K at 2: Qt scales, we do not
      {{2560, 1440}, 1.5, 96},   // 4K at 1.5
      {{1280, 720}, 1.0, 96},    // a small screen
      {{1280, 800}, 2.0, 96},    // a small screen at 2
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMainWnd::DpiForScreen(c.logical, c.ratio), c.dpi)
        << c.logical.width() << "x" << c.logical.height() << " at " << c.ratio;
}

}  // namespace
}  // namespace korvath
