/*
 * Builds a window from a named skin layout and records what reaches it. It keeps the element names
 * asked of CreateControl, each notification as a Received, and each message as a Message. The
 * optional onNotify and onMessage hooks run after a note or message is recorded.
 */
#pragma once
// A window that records what reaches it, built from the test skin.
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "ui/control.h"
#include "ui/controls.h"
#include "ui/resource_manager.h"
#include "ui/window.h"

namespace korvath::test {

struct Received {
  QString type;
  QString sender;
  uintptr_t wParam;
  intptr_t lParam;
};

struct Message {
  MessageId id;
  uintptr_t wParam;
  intptr_t lParam;
};

// Points the resource manager at the test skin.
inline void UseTestSkin() {
  CResourceManager::GetInstance().SetSkinPath(QString(KORVATH_TEST_SKIN));
  CResourceManager::GetInstance().LoadResource();
}

class RecordingWindow : public WindowImplBase {
 public:
  explicit RecordingWindow(QString skin = "XML_TEST") : skin_(std::move(skin)) {}
  QString GetSkinFile() override { return skin_; }
  QString GetWindowClassName() const override { return "RecordingWindow"; }

  CControlUI* CreateControl(const QString& className) override {
    asked << className;
    // Only "CustomPanel", in any case, gets a control; every other name returns null, so the
    // builder treats it as unknown.
    if (className.compare("CustomPanel", Qt::CaseInsensitive) == 0) return new CLabelUI;
    return nullptr;
  }
  void Notify(TNotifyUI& msg) override {
    // The sender name is empty when a notification has no sender.
    notes.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : QString(), msg.wParam, msg.lParam});
    if (onNotify) onNotify(msg);
  }
  intptr_t HandleMessage(MessageId id, uintptr_t wParam, intptr_t lParam, bool& handled) override {
    messages.push_back({id, wParam, lParam});
    // Every message is marked handled; the result comes from onMessage, or is 0 without one.
    handled = true;
    return onMessage ? onMessage(id, wParam, lParam) : 0;
  }

  // Notifications of one type, by sender name.
  QStringList Of(const QString& type) const {
    // Senders in arrival order, duplicates kept.
    QStringList senders;
    for (const Received& r : notes)
      if (r.type == type) senders << r.sender;
    return senders;
  }

  QStringList asked;
  std::vector<Received> notes;
  std::vector<Message> messages;
  std::function<void(TNotifyUI&)> onNotify;
  std::function<intptr_t(MessageId, uintptr_t, intptr_t)> onMessage;

 private:
  QString skin_;
};

}  // namespace korvath::test
