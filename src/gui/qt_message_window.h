// The Qt side of the stage messages: a message window living on the GUI thread. A blocking send
// from a worker waits until the GUI thread has handled the record; a post queues it. The record
// travels inside a Qt event that owns it, so a message that is never delivered (its window went
// first) still frees its record and releases its blocked sender.
#pragma once

#include <QObject>
#include <functional>

#include "shell/stage_messages.h"

namespace orvo {

class TQtMessageWindow final : public QObject, public TMessageWindow {
  Q_OBJECT

 public:
  using THandler = std::function<void(unsigned Msg, PTrainMassageInfo Info)>;
  // Belongs to the thread that creates it (the GUI thread); Handler runs there.
  explicit TQtMessageWindow(THandler Handler, QObject* Parent = nullptr);

  // From the window's own thread the message is handled at once. A stop request releases a
  // blocked sender; its message is still handled later, as a posted one.
  void SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token Stop = {}) override;
  void PostMessage(unsigned Msg, PTrainMassageInfo Info) override;

 protected:
  bool event(QEvent* Event) override;

 private:
  THandler FHandler;
};

}  // namespace orvo
