// The shipped skin: every layout builds with known names only, names only
// images and texts that exist, each device page has exactly the key and
// light buttons of its device, the main window leaves the device pages the
// area they are drawn for at every DPI, and the PNG pictures match their
// SVG sources.
//
// With KORVATH_SKIN_SHOTS=<folder> set, the Screenshots test also writes
// pictures of the main window with each device page to that folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEnterEvent>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/trace.h"
#include "controls/device_picture.h"
#include "controls/power_panel.h"
#include "devices/catalogue.h"
#include "panels/key_set_control.h"
#include "panels/magic_control.h"
#include "panels/profile_control.h"
#include "panels/shoot_control.h"
#include "panels/voice_control.h"
#include "support/scratch.h"
#include "svg_render.h"
#include "ui/containers.h"
#include "ui/controls.h"
#include "ui/dialog_builder.h"
#include "ui/menu.h"
#include "ui/paint_manager.h"
#include "ui/resource_manager.h"
#include "ui/ui_driver.h"
#include "ui/window.h"

namespace korvath {
namespace {

// The skin root is KORVATH_DATA_DIR with "/skin/" appended; all skin paths below are built on it.
QString SkinDir() { return QString(getenv("KORVATH_DATA_DIR")) + "/skin/"; }

// The device objects are the device issue's classes; for the skin only
// their element names and class name matter.
class StandInDevice : public CHorizontalLayoutUI {
 public:
  // Only the class name is overridden, so a device page's root reports the device class that the
  // device-page test checks.
  QString GetClass() const override { return QStringLiteral("MorvanixUSBDevice"); }
};

// Answers the element names the program's main window answers for the
// skin's layouts, and nothing else: any other unknown name stays unknown.
class SkinClasses : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(const QString& name) override {
    // Device picture controls are tried first; a null answer falls through to the name checks
    // below, all of which compare without case.
    if (CControlUI* control = CreateDevicePictureControl(name)) return control;
    // The feature panels registered with the control factory under their class names.
    if (name.compare(QLatin1String("CKeySetControlUI"), Qt::CaseInsensitive) == 0) return new CKeySetControlUI;
    for (const char* device :
         {"MorvanixMouseDevice", "MorvanixKeyboardDevice", "MorvanixMousePadDevice", "MorvanixHS6533Device"})
      if (name.compare(QLatin1String(device), Qt::CaseInsensitive) == 0) return new StandInDevice;
    // The lighting panel (panels/light_control.h) is a horizontal layout.
    if (name.compare(QLatin1String("LightControl"), Qt::CaseInsensitive) == 0) return new CHorizontalLayoutUI;
    // The macro editor panel is a horizontal layout with its controls inside.
    if (name.compare(QLatin1String("CMacroControlUI"), Qt::CaseInsensitive) == 0) return new CHorizontalLayoutUI;
    if (name.compare(QLatin1String("CShootControlUI"), Qt::CaseInsensitive) == 0) return new CShootControlUI;
    if (name.compare(QLatin1String("CDeviceProfileUI"), Qt::CaseInsensitive) == 0) return new CDeviceProfileUI;
    // The headset's sound panels.
    if (name.compare(QLatin1String("CVoice6533ControlUI"), Qt::CaseInsensitive) == 0) return new CVoice6533ControlUI;
    if (name.compare(QLatin1String("CMagicControlUI"), Qt::CaseInsensitive) == 0) return new CMagicControlUI;
    if (name.compare(QLatin1String("CMpDevicePowerUI"), Qt::CaseInsensitive) == 0) return new CMpDevicePowerUI;
    // Any other name gets null, so the builder skips it and traces it, and the layout test reports
    // that trace as a failure.
    return nullptr;
  }
};

class SkinWindow : public WindowImplBase {
 public:
  // Frameless, and built from the main layout; it answers element names through the same
  // SkinClasses as the fixture.
  SkinWindow() { setWindowFlag(Qt::FramelessWindowHint); }
  QString GetSkinFile() override { return "XML_MAIN"; }
  QString GetWindowClassName() const override { return "MainWnd"; }
  CControlUI* CreateControl(const QString& name) override { return classes_.CreateControl(name); }

 private:
  SkinClasses classes_;
};

class Skin : public testing::Test {
 protected:
  void SetUp() override {
    auto& resources = CResourceManager::GetInstance();
    resources.SetSkinPath(SkinDir());
    // res.xml and the English texts must load before any layout is built, since layouts name
    // images and text ids from them.
    ASSERT_TRUE(resources.LoadResource("res.xml"));
    ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
    SetTraceSink([this](std::string_view category, std::string_view line) {
      if (category == "ui") traces.emplace_back(line);
    });
  }
  void TearDown() override { SetTraceSink({}); }

  // Builds a layout (skin-relative, backslashes allowed) into a tree that
  // the test owns.
  CControlUI* Build(const QString& layout, CPaintManagerUI* manager = nullptr) {
    // Builds through the fixture's callback, and with `manager` when one is given.
    CControlUI* root = CDialogBuilder().Create(layout, &classes, manager);
    // Only a non-null root is kept; its widget's unique_ptr frees the whole tree when the fixture
    // ends.
    if (root) owned.emplace_back(root->GetWidget());
    return root;
  }

  std::vector<std::string> traces;
  SkinClasses classes;
  std::vector<std::unique_ptr<QWidget>> owned;
};

// The skin's window layouts; `menus` gives the menus under XML/Menus instead.
QStringList Layouts(bool menus = false) {
  QStringList files;
  QDirIterator it(SkinDir() + "XML", {"*.xml"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = QDir(SkinDir()).relativeFilePath(it.next());
    // The equality picks the menus when `menus` is true and everything else when it is false.
    if (file.startsWith("XML/Menus/") == menus) files << file;
  }
  // Sorted so failures come in a stable order.
  files.sort();
  return files;
}

// The file an image attribute names: "name" or "file='name' ...".
QString ImageFile(const QString& value) {
  // For "file='a/b.png' source='0,0,1,1'", `from` is the index just past "file='" (6 characters),
  // and the result runs to the next quote, giving "a/b.png".
  const qsizetype at = value.indexOf("file='");
  // A plain value is the file name itself, trimmed.
  if (at < 0) return value.trimmed();
  const qsizetype from = at + 6;
  return value.mid(from, value.indexOf('\'', from) - from);
}

TEST_F(Skin, EveryLayoutBuildsWithKnownElementsAndAttributesOnly) {
  const QStringList layouts = Layouts();
  ASSERT_GE(layouts.size(), 7);
  for (const QString& layout : layouts) {
    traces.clear();
    // A fresh window per layout, so each build has its own manager.
    SkinWindow window;  // a manager for the <Font> elements of main.xml
    EXPECT_NE(Build(layout, &window.GetManager()), nullptr) << layout.toStdString();
    // Any "ui" trace during a build fails the layout, for example one for an unknown element.
    for (const std::string& line : traces)
      ADD_FAILURE() << layout.toStdString() << ": " << line;
  }
}

TEST_F(Skin, MenusLoadWithNamedItemsOnly) {
  QStringList menus = Layouts(true);
  ASSERT_FALSE(menus.isEmpty());
  // menu.xml at the skin root is checked along with the menus under XML/Menus.
  menus << "menu.xml";
  for (const QString& file : menus) {
    traces.clear();
    CMenuWnd menu(nullptr);
    EXPECT_TRUE(menu.Load(file)) << file.toStdString();
    EXPECT_FALSE(menu.ItemNames().isEmpty()) << file.toStdString();
    // An item without a name would show up in the list as an empty string.
    EXPECT_FALSE(menu.ItemNames().contains(QString())) << file.toStdString() << ": an item without a name";
    EXPECT_TRUE(traces.empty()) << file.toStdString();
  }
}

TEST_F(Skin, LayoutsNameOnlyImagesAndTextsThatExist) {
  // Texts of both shipped languages.
  std::map<QString, QSet<QString>> texts;
  // Collects the Text ids of each shipped language, so every textid can be checked against both.
  for (const char* language : {"language/en.xml", "language/zh_CN.xml"}) {
    QFile file(SkinDir() + language);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Text"))
        texts[language].insert(xml.attributes().value("id").toString());
    ASSERT_FALSE(xml.hasError()) << language;
  }
  int images = 0;
  for (const QString& layout : Layouts()) {
    QFile file(SkinDir() + layout);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
      // Skips every token that is not a start element, including the NoToken value 0 that readNext
      // can return.
      if (!xml.readNext() || !xml.isStartElement()) continue;
      for (const QXmlStreamAttribute& attr : xml.attributes()) {
        // Lower-cased, so "bkimage", "normalimage" and "selectedImage" all end in "image".
        const QString name = attr.name().toString().toLower();
        const QString value = attr.value().toString();
        if (name.endsWith("image") && !value.isEmpty()) {
          const QString image = ImageFile(value);
          const QString path = SkinDir() + image;
          // An SVG counts when QSvgRenderer can parse it; any other file counts when QImage can
          // load it.
          const bool loads = image.endsWith(".svg") ? QSvgRenderer(path).isValid() : !QImage(path).isNull();
          EXPECT_TRUE(loads) << layout.toStdString() << ": " << image.toStdString();
          ++images;
        }
        if (name == "textid") {
          // Each textid must exist in every language, not just the one loaded.
          for (const auto& [language, ids] : texts)
            EXPECT_TRUE(ids.contains(value)) << layout.toStdString() << ": " << value.toStdString() << " in "
                                             << language.toStdString();
        }
      }
    }
    EXPECT_FALSE(xml.hasError()) << layout.toStdString();
  }
  // A lower bound, so a page that names no pictures at all still fails.
  EXPECT_GT(images, 400) << "the device pages name their pictures and light images";
}

// The direct children of `panel` that are device buttons, by name.
std::map<QString, CControlUI*> ButtonsOf(CControlUI* panel) {
  std::map<QString, CControlUI*> buttons;
  auto* container = dynamic_cast<CContainerUI*>(panel);
  // Looks only at direct children; a null or non-container panel gives an empty map.
  for (int i = 0; container && i < container->GetCount(); ++i)
    if (CControlUI* child = container->GetItemAt(i); child->GetClass() == "DeviceKeyButton") {
      // A repeated name is flagged, and the later button replaces the earlier one in the map.
      EXPECT_EQ(buttons.count(child->GetName()), 0u) << "twice: " << child->GetName().toStdString();
      buttons[child->GetName()] = child;
    }
  return buttons;
}

QSet<int> NumbersOf(const std::map<QString, CControlUI*>& buttons, const QString& prefix) {
  QSet<int> numbers;
  for (const auto& [name, button] : buttons) {
    bool ok = false;
    // With prefix "key_", "key_12" gives 12, while "logo" or "key_x" set no `ok` and are left out.
    int n = name.startsWith(prefix) ? name.mid(prefix.size()).toInt(&ok) : -1;
    if (ok) numbers.insert(n);
  }
  return numbers;
}

QSet<int> Range(int count) {
  QSet<int> numbers;
  // {0, ..., count - 1}; a count of 0 gives the empty set.
  for (int i = 0; i < count; ++i) numbers.insert(i);
  return numbers;
}

int PageCount(CControlUI* page, const QString& tab) {
  auto* layout = dynamic_cast<CTabLayoutUI*>(CPaintManagerUI::FindSubControlByName(page, tab));
  // -1 when the tab layout is missing, so the count comparison fails rather than crashing.
  return layout ? layout->GetCount() : -1;
}

TEST_F(Skin, EachDevicePageHasExactlyTheKeysAndLightsOfItsDevice) {
  struct Expect {
    const char* rootElement;
    int functionPages;     // pages of "device_function_switch"; page 0 is the key-function tab layout
    int keyFunctionPages;  // pages of "device_key_function_switch"
  };
  // Rows of the catalogue's device-layout table, in order.
  const Expect expected[] = {{"MorvanixMouseDevice", 4, 3},
                             {"MorvanixKeyboardDevice", 4, 3},
                             {"MorvanixMousePadDevice", 1, 3},
                             {"MorvanixHS6533Device", 2, 3}};
  // `expected` is indexed by the same row, so its order must follow the catalogue table.
  for (int row = 0; row < kDeviceLayoutRowCount; ++row) {
    const DeviceLayoutEntry& entry = DeviceLayoutTable()[static_cast<size_t>(row)];
    const QString layout = QString::fromUtf8(entry.deviceLayout);
    SCOPED_TRACE(layout.toStdString());
    // The root element names the device class.
    {
      QFile file(CResourceManager::GetInstance().ResolvePath(layout));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      QXmlStreamReader xml(&file);
      ASSERT_TRUE(xml.readNextStartElement());
      EXPECT_EQ(xml.name().toString(), expected[row].rootElement);
    }
    CControlUI* page = Build(layout);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetClass(), "MorvanixUSBDevice");

    // The picture's panel is a direct child of the page, and every device
    // button of the page is a direct child of it.
    auto* root = dynamic_cast<CContainerUI*>(page);
    CControlUI* panel = nullptr;
    // Takes the first direct child whose class is "SelectPanel".
    for (int i = 0; !panel && i < root->GetCount(); ++i)
      if (root->GetItemAt(i)->GetClass() == "SelectPanel") panel = root->GetItemAt(i);
    ASSERT_NE(panel, nullptr);
    int everywhere = 0;
    // Returning false keeps the search going, so every control of the page is visited and counted.
    CPaintManagerUI::FindIf(page, [&](CControlUI* c) {
      everywhere += c->GetClass() == "DeviceKeyButton";
      return false;
    });
    const auto buttons = ButtonsOf(panel);
    // Equal counts mean no device button sits anywhere other than the panel's direct children; a
    // duplicate name also breaks the equality, since the map holds it once.
    EXPECT_EQ(static_cast<int>(buttons.size()), everywhere);

    // Key numbers must be exactly 0 to keyCount - 1; a keyCount of 3 needs key_0, key_1 and key_2,
    // with no gaps or extras.
    EXPECT_EQ(NumbersOf(buttons, "key_"), Range(entry.keyCount));
    EXPECT_EQ(NumbersOf(buttons, "light_"), Range(entry.ledCount));
    for (const auto& [name, button] : buttons) {
      EXPECT_TRUE(name.startsWith("key_") || name.startsWith("light_") || name == "logo") << name.toStdString();
      // Buttons float on the picture and stay inside it.
      EXPECT_TRUE(button->IsFloat()) << name.toStdString();
      const QRect pos = button->GetPos();
      // A floating button's position is relative to the panel, so it is compared with the panel's
      // fixed size at the origin.
      EXPECT_TRUE(QRect(0, 0, panel->GetFixedWidth(), panel->GetFixedHeight()).contains(pos))
          << name.toStdString() << " at " << pos.x() << "," << pos.y();
    }

    // Named areas for the feature panels, and the tab layouts the function modes switch.
    for (const char* area : {"DeviceProfileItem", "LightControlItem"})
      EXPECT_NE(CPaintManagerUI::FindSubControlByName(page, area), nullptr) << area;
    EXPECT_EQ(PageCount(page, "device_function_switch"), expected[row].functionPages);
    EXPECT_EQ(PageCount(page, "device_key_function_switch"), expected[row].keyFunctionPages);
    auto* function = dynamic_cast<CTabLayoutUI*>(CPaintManagerUI::FindSubControlByName(page, "device_function_switch"));
    ASSERT_NE(function, nullptr);
    // Page 0 of the function switch must be the key-function tab layout itself.
    EXPECT_EQ(function->GetItemAt(0)->GetName(), "device_key_function_switch");
  }
}

TEST_F(Skin, EveryDevicePageHasTheProfileCardWithItsControlsAndClosedMenu) {
  // Backslash paths, as the program writes them; the builder accepts them.
  for (const char* layout : {"XML\\DeviceXml\\mousedevice.xml", "XML\\DeviceXml\\keyboarddevice.xml",
                             "XML\\DeviceXml\\mousepaddevice.xml", "XML\\DeviceXml\\hs6533device.xml"}) {
    SCOPED_TRACE(layout);
    CControlUI* page = Build(layout);
    ASSERT_NE(page, nullptr);
    auto* card = dynamic_cast<CDeviceProfileUI*>(CPaintManagerUI::FindSubControlByName(page, "DeviceProfileItem"));
    ASSERT_NE(card, nullptr);
    // Searches inside the profile card only, so a control of the same name elsewhere on the page
    // does not count.
    const auto within = [&](const char* name) { return CPaintManagerUI::FindSubControlByName(card, name); };
    EXPECT_NE(dynamic_cast<CComboUI*>(within("device_profile_combo")), nullptr);
    EXPECT_NE(dynamic_cast<CEditUI*>(within("device_profile_name_edit")), nullptr);
    for (const char* button : {"profile_fun_spread_btn", "device_profile_edit_save_btn"})
      EXPECT_NE(dynamic_cast<CButtonUI*>(within(button)), nullptr) << button;
    CControlUI* menu = within("profile_menu_layout");
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->IsVisible()) << "the menu opens on demand";
    for (const char* command : {"device_add_btn", "device_copy_btn", "device_sub_btn", "device_import_btn",
                                "device_export_btn", "device_reset_btn", "default_btn"})
      EXPECT_NE(dynamic_cast<CButtonUI*>(CPaintManagerUI::FindSubControlByName(menu, command)), nullptr) << command;
    EXPECT_NE(within("deng_Op_tab"), nullptr) << "the feature tabs belong to the card";
  }
}

TEST_F(Skin, MouseAndKeyboardPagesHoldTheirKeyAndMacroPanelsAndTheMouseItsLogo) {
  for (const char* layout : {"XML\\DeviceXml\\mousedevice.xml", "XML\\DeviceXml\\keyboarddevice.xml"}) {
    CControlUI* page = Build(layout);
    ASSERT_NE(page, nullptr) << layout;
    for (const char* area : {"KeySetControlItem", "MacroControlItem"})
      EXPECT_NE(CPaintManagerUI::FindSubControlByName(page, area), nullptr) << layout << " " << area;
  }
  // Built a second time, and owned separately from the loop's builds.
  CControlUI* mouse = Build("XML\\DeviceXml\\mousedevice.xml");
  EXPECT_NE(CPaintManagerUI::FindSubControlByName(mouse, "ShootControlItem"), nullptr);
  CControlUI* logo = CPaintManagerUI::FindSubControlByName(mouse, "logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->GetClass(), "DeviceKeyButton");
}

TEST_F(Skin, StripEntryAndPowerPanelCarryTheNamedControls) {
  CControlUI* entry = Build("XML\\CustomControlXML\\DeviceOption.xml");
  ASSERT_NE(entry, nullptr);
  auto* face = dynamic_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(entry, "device_select"));
  ASSERT_NE(face, nullptr);
  // The group keeps the strip's device options exclusive of one another.
  EXPECT_EQ(face->GetGroup(), "tab_header_device");
  EXPECT_NE(dynamic_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(entry, "synchro_device_select")), nullptr);
  EXPECT_NE(CPaintManagerUI::FindSubControlByName(entry, "device_select_name"), nullptr);

  CControlUI* power = Build("XML\\CustomControlXML\\MpDevicePower.xml");
  ASSERT_NE(power, nullptr);
  EXPECT_EQ(power->GetClass(), "MpDevicePower");
  for (const char* name : {"device_power_Layout", "device_power_value", "device_wuxian_logo", "device_power_status",
                           "device_Power_progress", "device_phone_type"})
    EXPECT_NE(CPaintManagerUI::FindSubControlByName(power, name), nullptr) << name;
  auto* bar = dynamic_cast<CProgressUI*>(CPaintManagerUI::FindSubControlByName(power, "device_Power_progress"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetMinValue(), 0);
  EXPECT_EQ(bar->GetMaxValue(), 100);
}

TEST_F(Skin, IconsAndPowerPicturesThatTheProgramNamesExist) {
  // Seven prefixes times four looks gives 28 icon files.
  for (const char* prefix : {"kb", "ms", "hard_mp", "soft_mp", "hd", "hub", "unknow"})
    for (const char* look : {"_device_normal.png", "_device_selected.png", "_device_synchro_normal.png",
                             "_device_synchro_selected.png"}) {
      const QString file = SkinDir() + "common/device_ico/" + prefix + look;
      EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    }
  for (const char* file : {"powered", "wuxian_powering", "powering", "power", "Phone_type_iphone", "Phone_type_samsung",
                           "Phone_type_other", "Phone_type_no_device"})
    EXPECT_FALSE(QImage(SkinDir() + "power/" + file + ".png").isNull()) << file;
}

TEST_F(Skin, RenderedPicturesMatchTheirSvgSources) {
  QStringList errors;
  // Each manifest row gives an SVG source and the PNG output rendered from it.
  const auto rows = skin_render::ReadManifest(KORVATH_SKIN_MANIFEST, &errors);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  ASSERT_GT(rows.size(), 40u);
  QSet<QString> listed;
  for (const auto& row : rows) {
    listed.insert(row.output);
    const QImage fresh = skin_render::Render(row, SkinDir()).convertToFormat(QImage::Format_ARGB32);
    const QImage shipped = QImage(SkinDir() + row.output).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(fresh.isNull()) << row.source.toStdString();
    // A size change stops here, since the pixel loop below needs equal sizes.
    ASSERT_EQ(shipped.size(), fresh.size()) << row.output.toStdString() << ": run tools/skin_render/render.sh";
    // Allow for rasteriser differences between Qt versions, not for a changed picture.
    double total = 0;
    for (int y = 0; y < fresh.height(); ++y)
      for (int x = 0; x < fresh.width(); ++x) {
        const QRgb a = fresh.pixel(x, y), b = shipped.pixel(x, y);
        // Sums the absolute differences of all four channels over every pixel.
        total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
                 std::abs(qAlpha(a) - qAlpha(b));
      }
    // The mean difference per channel value, on a 0 to 255 scale, must stay below 1.5; a 10 x 10
    // image has 400 channel values, so its total must stay under 600.
    EXPECT_LT(total / (fresh.width() * fresh.height() * 4.0), 1.5)
        << row.output.toStdString() << " differs from " << row.source.toStdString()
        << ": run tools/skin_render/render.sh";
  }
  // Every PNG of the generated folders comes from the manifest.
  for (const char* folder : {"common/device_ico", "power", "device"}) {
    // The reverse check: any PNG in these folders that is missing from the manifest fails.
    QDirIterator it(SkinDir() + folder, {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = QDir(SkinDir()).relativeFilePath(it.next());
      EXPECT_TRUE(listed.contains(file)) << file.toStdString() << " has no source in the manifest";
    }
  }
}

TEST_F(Skin, VectorImagesAreDrawnAtTheSizeTheyAreGiven) {
  // A 2 x 2 picture, black on the left, white on the right: drawn 100 times
  // larger, the edge stays one pixel sharp instead of a scaled blur.
  test::ScratchDir dir;
  dir.Write("half.svg",
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\" viewBox=\"0 0 2 2\">"
            "<rect width=\"1\" height=\"2\" fill=\"#000000\"/><rect x=\"1\" width=\"1\" height=\"2\" "
            "fill=\"#FFFFFF\"/></svg>");
  auto& resources = CResourceManager::GetInstance();
  resources.SetSkinPath(QString::fromStdString(dir.path().string()));
  QImage image(200, 200, QImage::Format_ARGB32);
  // The red fill shows any pixel the drawing leaves uncovered.
  image.fill(Qt::red);
  {
    QPainter painter(&image);
    ui::DrawImage(painter, image.rect(), "half.svg");
  }
  resources.SetSkinPath(SkinDir());
  // The 2-unit picture drawn 200 wide puts the edge at x 100, so x 98 is still black and x 101 is
  // already white.
  EXPECT_EQ(image.pixel(98, 100), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(101, 100), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(199, 199), qRgb(255, 255, 255));
}

// ---- the main window with its device pages

struct Device {
  const char* name;
  int row;       // catalogue row
  // The file-name prefix, with "_device_normal.png" and similar appended, picks the device's strip
  // icons; for example "ms" gives common/device_ico/ms_device_normal.png.
  uint32_t kind;  // icon kind
  const char* prefix;
};
// Rows come from the catalogue's row constants, so the table lookups below follow the catalogue.
const Device kDevices[] = {
    {"mouse", kMouseRow, 2, "ms"}, {"keyboard", kKeyboardRow, 1, "kb"},
    {"mousepad", kMousePadRow, 3, "hard_mp"}, {"headset", kHeadsetRow, 7, "hd"}};

// Builds the window as the program does once every device is attached:
// entries in the strip, pages in "device_switch", power panels in
// "device_power_switch".
class MainWithDevices : public Skin {
 protected:
  void SetUp() override {
    Skin::SetUp();
    // Created at 800 x 572, the size the next test expects.
    ASSERT_TRUE(window.Create(nullptr, "Tarnwell Korvath Q7 Interface", QSize(800, 572)));
    auto* strip = dynamic_cast<CContainerUI*>(window.FindControl("device_select_layout"));
    pages = dynamic_cast<CTabLayoutUI*>(window.FindControl("device_switch"));
    powers = dynamic_cast<CTabLayoutUI*>(window.FindControl("device_power_switch"));
    ASSERT_TRUE(strip && pages && powers);
    for (const Device& device : kDevices) {
      const DeviceLayoutEntry& layout = DeviceLayoutTable()[static_cast<size_t>(device.row)];
      const DeviceTypeEntry& type = DeviceTypeTable()[static_cast<size_t>(device.row)];
      // Page, power panel and strip content are built with the window's manager, like the window's
      // own layout.
      CControlUI* page = CDialogBuilder().Create(layout.deviceLayout, &classes, &window.GetManager());
      CControlUI* power = CDialogBuilder().Create("XML\\CustomControlXML\\MpDevicePower.xml", &classes,
                                                  &window.GetManager());
      CControlUI* content = CDialogBuilder().Create(type.optionLayout, &classes, &window.GetManager());
      ASSERT_TRUE(page && power && content);
      // Page i lands at tab index i + 1 after the layout's own page 0, which the screenshot test
      // uses for the no-device view.
      pages->Add(page);
      powers->Add(power);
      auto* entry = new CHorizontalLayoutUI;  // what the strip entry class is
      entry->Add(content);
      strip->Add(entry);
      entries.push_back(entry);
      auto* face = dynamic_cast<COptionUI*>(CPaintManagerUI::FindSubControlByName(entry, "device_select"));
      const QString icon = QString("common/device_ico/") + device.prefix + "_device_";
      face->SetAttribute("normalimage", icon + "normal.png");
      face->SetAttribute("selectedimage", icon + "selected.png");
      face->SetAttribute("bindtablayoutname", "device_switch");
      // Binds the option to the page just added, at index count - 1.
      face->SetAttribute("bindtabindex", QString::number(pages->GetCount() - 1));
      CPaintManagerUI::FindSubControlByName(entry, "device_select_name")
          ->SetTextId(QString("device_type_") + type.typeName);
      faces.push_back(face);
      devicePages.push_back(page);
      powerPanels.push_back(power);
    }
    window.FindControl("No_device_Link")->SetVisible(false);
  }

  // Shows device i as selected, its lights in a rainbow.
  void Select(int i) {
    faces[static_cast<size_t>(i)]->Selected(true);
    // Index i + 1, for the same reason the pages are offset by one.
    powers->SelectItem(i + 1);
    int n = 0;
    CPaintManagerUI::FindIf(devicePages[static_cast<size_t>(i)], [&](CControlUI* c) {
      if (auto* button = dynamic_cast<CDeviceKeyButtonUI*>(c); button && c->GetName().startsWith("light_")) {
        // The hue steps by 23 degrees and wraps at 360: the 16th light gets 345 and the 17th gets
        // 8.
        const QColor colour = QColor::fromHsv((n++ * 23) % 360, 255, 255);
        // Packs the colour with red in the low byte, then green, then blue.
        button->SetLightShown(colour.red() | colour.green() << 8 | colour.blue() << 16, 255, true);
      }
      return false;
    });
  }

  SkinWindow window;
  CTabLayoutUI* pages = nullptr;
  CTabLayoutUI* powers = nullptr;
  std::vector<COptionUI*> faces;
  std::vector<CControlUI*> entries;
  std::vector<CControlUI*> devicePages;
  std::vector<CControlUI*> powerPanels;
};

TEST_F(MainWithDevices, OpensAt800x572AndGivesThePagesTheirAreaAtEveryDpi) {
  EXPECT_EQ(window.size(), QSize(800, 572));
  window.show();
  for (int dpi : {96, 144}) {
    window.GetManager().SetDPI(dpi);
    const double scale = dpi / 96.0;
    // 1000 x 640 at 96 DPI and 1500 x 960 at 144.
    window.resize(static_cast<int>(1000 * scale), static_cast<int>(640 * scale));
    UiDriver::ProcessEvents(0);
    // The generated device layouts are drawn for a 1000 x 522 page.
    // (Each one-unit line rounds up to two pixels at 150 %.)
    const QSize area = pages->GetWidget()->size();
    EXPECT_EQ(area.width(), static_cast<int>(1000 * scale)) << dpi;
    // 522 at 96 DPI and 783 at 144, within one pixel.
    EXPECT_NEAR(area.height(), 522 * scale, 1.0) << dpi;
    // 44 pixels at 96 DPI and 66 at 144.
    EXPECT_EQ(window.FindControl("title_bar")->GetWidget()->height(), static_cast<int>(44 * scale)) << dpi;
    for (size_t i = 0; i < devicePages.size(); ++i) {
      pages->SelectItem(static_cast<int>(i + 1));
      CControlUI* page = devicePages[i];
      // Every page element lies inside the page.
      CPaintManagerUI::FindIf(page, [&](CControlUI* c) {
        // Only controls that are actually shown within the selected page are checked.
        if (c->IsVisible() && c->GetWidget()->isVisibleTo(page->GetWidget())) {
          const QRect r(c->GetWidget()->mapTo(page->GetWidget(), QPoint(0, 0)), c->GetWidget()->size());
          EXPECT_TRUE(page->GetWidget()->rect().contains(r))
              << kDevices[i].name << " " << c->GetName().toStdString() << " at " << dpi;
        }
        return false;
      });
    }
  }
  // A key of the keyboard grows with the DPI.
  CControlUI* esc = CPaintManagerUI::FindSubControlByName(devicePages[1], "key_0");
  ASSERT_NE(esc, nullptr);
  // DPI was last set to 144, so the keyboard's key_0 widget is its layout width times 1.5,
  // rounded.
  EXPECT_EQ(esc->GetWidget()->width(), std::lround(esc->GetPos().width() * 1.5));
}

TEST_F(MainWithDevices, Screenshots) {
  const QString folder = qEnvironmentVariable("KORVATH_SKIN_SHOTS");
  // Without the variable the test is skipped, so a normal run writes no files.
  if (folder.isEmpty()) GTEST_SKIP() << "set KORVATH_SKIN_SHOTS=<folder> for pictures of the skin";
  QDir().mkpath(folder);
  window.show();
  window.resize(1000, 640);
  UiDriver::ProcessEvents(20);
  window.FindControl("No_device_Link")->SetVisible(true);
  pages->SelectItem(0);
  // The no-device view: page 0, power panel 0, and no strip entries.
  for (CControlUI* entry : entries) entry->SetVisible(false);
  powers->SelectItem(0);
  UiDriver::ProcessEvents(20);
  EXPECT_TRUE(window.grab().save(folder + "/nodevice.png"));
  auto& resources = CResourceManager::GetInstance();
  ASSERT_TRUE(resources.LoadLanguage("language/zh_CN.xml"));
  resources.ReloadText();
  UiDriver::ProcessEvents(20);
  EXPECT_TRUE(window.grab().save(folder + "/nodevice_zh_CN.png"));
  // English is restored so the device shots, and any later test, see the default texts.
  ASSERT_TRUE(resources.LoadLanguage("language/en.xml"));
  resources.ReloadText();
  window.FindControl("No_device_Link")->SetVisible(false);
  for (CControlUI* entry : entries) entry->SetVisible(true);
  // What a mouse on its receiver and the pad with a phone on it report.
  CPaintManagerUI::FindSubControlByName(powerPanels[0], "device_power_Layout")->SetVisible(true);
  CPaintManagerUI::FindSubControlByName(powerPanels[0], "device_wuxian_logo")->SetVisible(true);
  dynamic_cast<CProgressUI*>(CPaintManagerUI::FindSubControlByName(powerPanels[0], "device_Power_progress"))
      ->SetValue(100 - 57);
  CPaintManagerUI::FindSubControlByName(powerPanels[0], "device_power_value")->SetText("57%");
  CPaintManagerUI::FindSubControlByName(powerPanels[0], "device_power_status")
      ->SetBkImage("file='power/wuxian_powering.png'");
  // powerPanels[2] belongs to the mousepad.
  CControlUI* phone = CPaintManagerUI::FindSubControlByName(powerPanels[2], "device_phone_type");
  phone->SetTextId("Phone_type_iphone");
  phone->SetBkImage("file='power/Phone_type_iphone.png'");
  for (int dpi : {96, 144}) {
    window.GetManager().SetDPI(dpi);
    // Integer arithmetic: 1000 * 144 / 96 = 1500.
    window.resize(1000 * dpi / 96, 640 * dpi / 96);
    for (size_t i = 0; i < devicePages.size(); ++i) {
      Select(static_cast<int>(i));
      // Keys with an assignment of their own, and one under the pointer.
      for (const char* name : {"key_0", "key_44", "key_64", "key_65", "key_66"})
        if (auto* key = dynamic_cast<CDeviceKeyButtonUI*>(CPaintManagerUI::FindSubControlByName(devicePages[i], name)))
          key->SetKeysetImageHidden(false);
      // key_1 on the mouse page and key_45 on the others gets the hover look.
      if (CControlUI* key = CPaintManagerUI::FindSubControlByName(devicePages[i], i == 0 ? "key_1" : "key_45")) {
        // Sends the enter event straight to the key, so it shows its hover look without a real
        // pointer.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(key->GetWidget(), &enter);
      }
      UiDriver::ProcessEvents(20);
      // For example <folder>/mouse_144.png.
      const QString name = QString("%1/%2_%3.png").arg(folder, kDevices[i].name).arg(dpi);
      EXPECT_TRUE(window.grab().save(name)) << name.toStdString();
    }
  }
}

}  // namespace
}  // namespace korvath
