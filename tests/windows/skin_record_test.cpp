// "main.ini" (the recorded background) and the own picture's copy: the
// text as written, what reading accepts and refuses, an unusable file kept
// aside, the bounds on the picture, and what the record shows at start.
#include "windows/skin_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/scratch.h"
#include "ui/resource_manager.h"
#include "windows/skin_frame.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

struct GoodCase {
  const char* what;
  std::string text;
  SkinRecord record;
};

TEST(SkinRecord, ReadsWhatItAcceptsWhateverTheSpelling) {
  const GoodCase cases[] = {
      {"a picture of the skin",
       "[SKINIMAGE]\nFLAGS=1\nIMAGE=background/background_2.png\n",
       {SkinFlags::kSkinImage, "background/background_2.png", 0}},
      {"the default, whatever IMAGE says", "[SKINIMAGE]\nFLAGS=0\nIMAGE=elsewhere.png\n", {}},
      {"a colour", "[SKINIMAGE]\nFLAGS=2\nIMAGE=\nCOLOR=FF3080C0\n", {SkinFlags::kColour, "", 0xFF3080C0u}},
      {"a colour in lower case",
       "[SKINIMAGE]\nFLAGS=2\ncolor=ff3080c0\n",
       {SkinFlags::kColour, "", 0xFF3080C0u}},
      {"the own picture",
       "[SKINIMAGE]\nFLAGS=3\nIMAGE=skin_custom-1.png\n",
       {SkinFlags::kOwnPicture, "skin_custom-1.png", 0}},
      {"blanks, line ends of another system, comments",
       "; made by hand\r\n\r\n[ skinimage ]\r\n  flags = 1 \r\n# a note\r\nImage = a\\b.png\r\n",
       {SkinFlags::kSkinImage, "a\\b.png", 0}},
      {"other sections around it",
       "[OTHER]\nFLAGS=9\n[SKINIMAGE]\nFLAGS=1\nIMAGE=x.png\n[MORE]\nIMAGE=../y\n",
       {SkinFlags::kSkinImage, "x.png", 0}},
  };
  for (const GoodCase& c : cases) {
    const std::optional<SkinRecord> record = ParseSkinRecord(c.text);
    ASSERT_TRUE(record.has_value()) << c.what;
    EXPECT_EQ(*record, c.record) << c.what;
  }
}

TEST(SkinRecord, RefusesWhatCannotBeShownOrClimbsOutOfTheSkin) {
  struct Case {
    const char* what;
    std::string text;
  } const cases[] = {
      {"empty", ""},
      {"no section", "FLAGS=1\nIMAGE=x.png\n"},
      {"the key in another section only", "[OTHER]\nFLAGS=1\nIMAGE=x.png\n"},
      {"no FLAGS", "[SKINIMAGE]\nIMAGE=x.png\n"},
      {"FLAGS 4", "[SKINIMAGE]\nFLAGS=4\nIMAGE=x.png\n"},
      {"FLAGS -1", "[SKINIMAGE]\nFLAGS=-1\nIMAGE=x.png\n"},
      {"FLAGS 1x", "[SKINIMAGE]\nFLAGS=1x\nIMAGE=x.png\n"},
      {"FLAGS 01", "[SKINIMAGE]\nFLAGS=01\nIMAGE=x.png\n"},
      {"a picture without IMAGE", "[SKINIMAGE]\nFLAGS=1\n"},
      {"a picture with an empty IMAGE", "[SKINIMAGE]\nFLAGS=1\nIMAGE=\n"},
      {"an absolute picture", "[SKINIMAGE]\nFLAGS=1\nIMAGE=/etc/passwd\n"},
      {"a picture climbing out", "[SKINIMAGE]\nFLAGS=1\nIMAGE=../../secret.png\n"},
      {"a picture climbing out midway", "[SKINIMAGE]\nFLAGS=1\nIMAGE=background/../../x.png\n"},
      {"a picture climbing out with backslashes", "[SKINIMAGE]\nFLAGS=1\nIMAGE=a\\..\\..\\x.png\n"},
      {"a picture with a control character", "[SKINIMAGE]\nFLAGS=1\nIMAGE=a\x01.png\n"},
      {"a picture name too long", "[SKINIMAGE]\nFLAGS=1\nIMAGE=" + std::string(1025, 'a') + "\n"},
      {"a colour without COLOR", "[SKINIMAGE]\nFLAGS=2\n"},
      {"a colour that is none", "[SKINIMAGE]\nFLAGS=2\nCOLOR=red\n"},
      {"a colour too long", "[SKINIMAGE]\nFLAGS=2\nCOLOR=1FF3080C0\n"},
      {"an own picture in a folder", "[SKINIMAGE]\nFLAGS=3\nIMAGE=a/b.png\n"},
      {"an own picture that climbs", "[SKINIMAGE]\nFLAGS=3\nIMAGE=..\n"},
      {"a line without '='", "[SKINIMAGE]\nFLAGS=1\nIMAGE=x.png\ngarbage\n"},
  };
  for (const auto& c : cases) EXPECT_FALSE(ParseSkinRecord(c.text).has_value()) << c.what;
}

TEST(SkinRecord, WritesTheSectionAndReadsItBack) {
  struct Case {
    const char* what;
    SkinRecord record;
    std::string text;
  } const cases[] = {
      {"the default", {}, "[SKINIMAGE]\nFLAGS=0\nIMAGE=common/background.png\n"},
      {"a picture",
       {SkinFlags::kSkinImage, "background/background_4.png", 0},
       "[SKINIMAGE]\nFLAGS=1\nIMAGE=background/background_4.png\n"},
      {"a colour", {SkinFlags::kColour, "", 0x80FF0001u}, "[SKINIMAGE]\nFLAGS=2\nIMAGE=\nCOLOR=80FF0001\n"},
      {"the own picture",
       {SkinFlags::kOwnPicture, "skin_custom-2.png", 0},
       "[SKINIMAGE]\nFLAGS=3\nIMAGE=skin_custom-2.png\n"},
  };
  test::ScratchDir dir;
  const SkinRecordFile file(dir.path() / "main.ini");
  for (const auto& c : cases) {
    ASSERT_EQ(file.Save(c.record), 0) << c.what;
    EXPECT_EQ(test::ReadFile(file.File()), c.text) << c.what;
    struct stat st {};
    ASSERT_EQ(::stat(file.File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
    SkinRecordStatus status{};
    EXPECT_EQ(file.Load(&status), c.record) << c.what;
    EXPECT_EQ(status, SkinRecordStatus::kOk) << c.what;
  }
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    entries += entry.path().filename() == "main.ini" ? 1 : 100;
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST(SkinRecord, AnUnusableFileIsKeptAsideAndTheDefaultUsed) {
  struct Case {
    const char* what;
    std::string bytes;
  } const cases[] = {
      {"not ours", "hello"},
      {"a bad flag", "[SKINIMAGE]\nFLAGS=7\n"},
      {"too big", "[SKINIMAGE]\nFLAGS=1\nIMAGE=x.png\n" + std::string(64 * 1024, ';')},
  };
  for (const auto& c : cases) {
    test::ScratchDir dir;
    const SkinRecordFile file(dir.path() / "main.ini");
    { std::ofstream(file.File(), std::ios::binary) << c.bytes; }
    SkinRecordStatus status{};
    EXPECT_EQ(file.Load(&status), SkinRecord{}) << c.what;
    EXPECT_EQ(status, SkinRecordStatus::kKeptAsBad) << c.what;
    EXPECT_FALSE(fs::exists(file.File())) << c.what;
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("main.ini.bad-")) {
        ++kept;
        EXPECT_EQ(test::ReadFile(entry.path()), c.bytes) << c.what;
      }
    EXPECT_EQ(kept, 1) << c.what;
  }
  // Missing: the default, and nothing is made.
  test::ScratchDir dir;
  SkinRecordStatus status{};
  EXPECT_EQ(SkinRecordFile(dir.path() / "main.ini").Load(&status), SkinRecord{});
  EXPECT_EQ(status, SkinRecordStatus::kMissing);
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // A symlink is neither read through nor moved.
  const fs::path target = dir.Write("elsewhere.ini", "[SKINIMAGE]\nFLAGS=1\nIMAGE=x.png\n");
  fs::create_symlink(target, dir.path() / "main.ini");
  EXPECT_EQ(SkinRecordFile(dir.path() / "main.ini").Load(&status), SkinRecord{});
  EXPECT_EQ(status, SkinRecordStatus::kLeftAlone);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "main.ini"));
}

QImage Gradient(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, qRgba(x * 5, y * 7, 99, 255));
  return image;
}

TEST(OwnPicture, ACopyIsKeptOnlyOfAPictureWithinTheBounds) {
  test::ScratchDir source, folder;
  const QImage picture = Gradient({40, 30});
  const QString png = QString::fromStdString((source.path() / "mine.png").string());
  const QString jpegNamedPng = QString::fromStdString((source.path() / "photo.png").string());
  ASSERT_TRUE(picture.save(png));
  ASSERT_TRUE(picture.save(jpegNamedPng, "JPEG"));
  const std::string copy = ImportOwnPicture(png, folder.path());
  ASSERT_FALSE(copy.empty());
  EXPECT_TRUE(copy.starts_with("skin_custom-") && copy.ends_with(".png")) << copy;
  const QImage kept(QString::fromStdString((folder.path() / copy).string()));
  EXPECT_EQ(kept.convertToFormat(QImage::Format_ARGB32), picture) << "the same pixels";
  EXPECT_FALSE(ImportOwnPicture(jpegNamedPng, folder.path()).empty()) << "read by content, not by name";

  // Each of these is refused and leaves no file.
  const QImage wide(CSkinFrame::kMaxOwnPictureSide + 1, 1, QImage::Format_Mono);
  const QString tooWide = QString::fromStdString((source.path() / "wide.png").string());
  ASSERT_TRUE(wide.save(tooWide));
  const fs::path big = source.Write("big.png", "x");
  fs::resize_file(big, static_cast<std::uintmax_t>(CSkinFrame::kMaxOwnPictureBytes) + 1);
  struct Case {
    const char* what;
    QString path;
  } const refused[] = {
      {"not a picture", QString::fromStdString(source.Write("text.png", "just text").string())},
      {"wider than the bound", tooWide},
      {"larger than the byte bound", QString::fromStdString(big.string())},
      {"missing", QString::fromStdString((source.path() / "gone.png").string())},
      {"a folder", QString::fromStdString(source.path().string())},
  };
  test::ScratchDir empty;
  for (const Case& c : refused) {
    EXPECT_EQ(ImportOwnPicture(c.path, empty.path()), "") << c.what;
    EXPECT_TRUE(fs::is_empty(empty.path())) << c.what;
  }
}

TEST(OwnPicture, OnlyTheCurrentCopyStays) {
  test::ScratchDir dir;
  for (const char* name : {"skin_custom-a.png", "skin_custom-b.png", "skin_custom-c.jpg", "other.png"})
    dir.Write(name, "x");
  fs::create_directory(dir.path() / "skin_custom-d.png");
  RemoveOtherOwnPictures(dir.path(), "skin_custom-b.png");
  for (const auto& [name, stays] : std::vector<std::pair<const char*, bool>>{{"skin_custom-a.png", false},
                                                                             {"skin_custom-b.png", true},
                                                                             {"skin_custom-c.jpg", true},
                                                                             {"other.png", true},
                                                                             {"skin_custom-d.png", true}})
    EXPECT_EQ(fs::exists(dir.path() / name), stays) << name;
}

TEST(SkinRecord, WhatTheRecordShowsAtStart) {
  test::ScratchDir dir;
  CResourceManager::GetInstance().SetSkinPath(QString(getenv("KORVATH_DATA_DIR")) + "/skin");
  const SkinRecordFile file(dir.path() / "main.ini");
  ASSERT_TRUE(Gradient({8, 8}).save(QString::fromStdString((dir.path() / "skin_custom-1.png").string())));
  struct Case {
    const char* what;
    std::string text;  // empty: no file
    SkinChangedParam shown;
  } const cases[] = {
      {"no record", "", {0, 0, "common/background.png"}},
      {"a colour", "[SKINIMAGE]\nFLAGS=2\nCOLOR=FF112233\n", {1, 0xFF112233u, ""}},
      {"a picture of the skin",
       "[SKINIMAGE]\nFLAGS=1\nIMAGE=background/background_3.png\n",
       {0, 0, "background/background_3.png"}},
      {"a picture the skin lacks",
       "[SKINIMAGE]\nFLAGS=1\nIMAGE=background/none.png\n",
       {0, 0, "common/background.png"}},
      {"the own picture",
       "[SKINIMAGE]\nFLAGS=3\nIMAGE=skin_custom-1.png\n",
       {0, 0, (dir.path() / "skin_custom-1.png").string()}},
      {"an own picture that is gone",
       "[SKINIMAGE]\nFLAGS=3\nIMAGE=skin_custom-9.png\n",
       {0, 0, "common/background.png"}},
  };
  for (const Case& c : cases) {
    fs::remove(file.File());
    if (!c.text.empty()) dir.Write("main.ini", c.text);
    EXPECT_EQ(StartupSkinNotice(file), c.shown) << c.what;
  }
}

}  // namespace
}  // namespace korvath
