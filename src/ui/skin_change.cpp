/*
 * Keeps the process-wide list of skin-change receivers and hands each broadcast to them in
 * registration order; a receiver's destructor takes it off the list, so the vector only holds
 * receivers that still exist.
 */
#include "ui/skin_change.h"

#include <algorithm>

namespace korvath {

ReceiverImpl::~ReceiverImpl() {
  ObserverImpl::GetInstance().RemoveReceiver(this);
}

ObserverImpl& ObserverImpl::GetInstance() {
  static ObserverImpl instance;
  return instance;
}

void ObserverImpl::AddReceiver(ReceiverImpl* receiver) {
  // A null pointer, or one already listed, is ignored, so a receiver is called at most once per
  // broadcast.
  if (!receiver || std::find(receivers_.begin(), receivers_.end(), receiver) != receivers_.end()) return;
  receivers_.push_back(receiver);
}

void ObserverImpl::RemoveReceiver(ReceiverImpl* receiver) {
  receivers_.erase(std::remove(receivers_.begin(), receivers_.end(), receiver), receivers_.end());
}

void ObserverImpl::Broadcast(const SkinChangedParam& param) {
  // A copy of the list: a handler may register or remove receivers.
  const std::vector<ReceiverImpl*> now = receivers_;
  for (ReceiverImpl* receiver : now)
    if (std::find(receivers_.begin(), receivers_.end(), receiver) != receivers_.end())
      receiver->Receive(param);
}

}  // namespace korvath
