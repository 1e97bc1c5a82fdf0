// The skin change observer: receivers in registration order, each once,
// never a destroyed one, and changes made by a handler from the next
// broadcast on.
#include "ui/skin_change.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvath {
namespace {

struct Logged : ReceiverImpl {
  Logged(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void Receive(SkinChangedParam param) override {
    log_.push_back(name_ + ":" + param.image);
    if (then) then();
  }
  std::vector<std::string>& log_;
  std::string name_;
  std::function<void()> then;
};

TEST(SkinObserver, BroadcastsToReceiversInRegistrationOrder) {
  ObserverImpl& observer = ObserverImpl::GetInstance();
  const std::size_t before = observer.ReceiverCount();
  std::vector<std::string> log;
  {
    Logged a(log, "a"), b(log, "b"), c(log, "c");
    observer.AddReceiver(&b);
    observer.AddReceiver(&a);
    observer.AddReceiver(&c);
    observer.AddReceiver(&a);  // a repeat is ignored
    observer.Broadcast(SkinChangedParam{0, 0, "one"});
    EXPECT_EQ(log, (std::vector<std::string>{"b:one", "a:one", "c:one"}));

    observer.RemoveReceiver(&a);
    log.clear();
    observer.Broadcast(SkinChangedParam{0, 0, "two"});
    EXPECT_EQ(log, (std::vector<std::string>{"b:two", "c:two"}));
  }
  EXPECT_EQ(observer.ReceiverCount(), before) << "receivers leave the list when they go";
  log.clear();
  observer.Broadcast(SkinChangedParam{0, 0, "three"});
  EXPECT_TRUE(log.empty());
}

TEST(SkinObserver, ChangesMadeByAHandlerApplyFromTheNextBroadcast) {
  ObserverImpl& observer = ObserverImpl::GetInstance();
  std::vector<std::string> log;
  Logged first(log, "first"), second(log, "second");
  auto late = std::make_unique<Logged>(log, "late");
  // The first receiver removes the second and adds a new one.
  first.then = [&] {
    observer.RemoveReceiver(&second);
    observer.AddReceiver(late.get());
  };
  observer.AddReceiver(&first);
  observer.AddReceiver(&second);
  observer.Broadcast(SkinChangedParam{1, 0xFF102030u, "x"});
  EXPECT_EQ(log, (std::vector<std::string>{"first:x"}));
  first.then = nullptr;
  log.clear();
  observer.Broadcast(SkinChangedParam{0, 0, "y"});
  EXPECT_EQ(log, (std::vector<std::string>{"first:y", "late:y"}));
  // A receiver destroyed by a handler is not called afterwards.
  first.then = [&] { late.reset(); };
  log.clear();
  observer.Broadcast(SkinChangedParam{0, 0, "z"});
  EXPECT_EQ(log, (std::vector<std::string>{"first:z"}));
  observer.RemoveReceiver(&first);
}

}  // namespace
}  // namespace korvath
