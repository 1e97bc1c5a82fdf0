// A writer killed at any moment leaves either the old or the new document on
// disk, never a truncated or empty one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "profiles/basic_profile.h"
#include "support/scratch.h"

namespace korvath {
namespace {

namespace fs = std::filesystem;

TEST(CrashSafety, KilledWriterLeavesACompleteDocument) {
  test::ScratchDir dir;
  fs::path factory = FactoryProfilePath("keyboard");  // a large document: ~150 KB per save
  ASSERT_TRUE(fs::exists(factory));
  fs::path path = dir.path() / "p.Json";
  {
    CBasicProfiledata first;
    first.SetDefaultPath(factory);
    first.LoadProfile(path);  // creates the document
  }
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> wait(0, 20000);
  for (int round = 0; round < 15; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CBasicProfiledata writer;
      writer.SetDefaultPath(factory);
      writer.SetProfilePath(path);
      writer.LoadProfile(path);
      LightRecord light = writer.GetLightInfo();
      for (int i = 0;; ++i) {
        light.red = static_cast<uint8_t>(round * 10 + i % 2 + 1);
        writer.SetLightInfo(light);
        writer.Save();
        if (i == 0) {
          char byte = 1;
          (void)!write(ready[1], &byte, 1);  // the first save is complete
        }
      }
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    Json::Value doc;
    ASSERT_EQ(JsonFileStore().ReadJsonFile(path, doc), ReadStatus::kOk) << "round " << round;
    const Json::Value& slot = doc["Device"][0];
    EXPECT_EQ(slot["KeyList"].size(), 170u) << "round " << round;
    EXPECT_EQ(slot["LightList"].size(), 170u) << "round " << round;
    // One of this round's saves, never an older state or a mixture.
    int red = slot["LightInfo"]["Red"].asInt();
    EXPECT_TRUE(red == round * 10 + 1 || red == round * 10 + 2) << "round " << round << " red " << red;
  }
}

}  // namespace
}  // namespace korvath
