#include "gui/qt_message_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QThread>
#include <memory>
#include <stop_token>

namespace orvo {

namespace {

const QEvent::Type kStageMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// One stage message in the GUI queue. It owns the record until the handler takes it; its end
// (after handling, or when Qt discards it) releases the sender of a blocking send.
class TStageMessageEvent final : public QEvent {
 public:
  TStageMessageEvent(unsigned AMsg, PTrainMassageInfo AInfo, std::shared_ptr<QSemaphore> ADone)
      : QEvent(kStageMessageEvent), Msg(AMsg), Info(std::move(AInfo)), FDone(std::move(ADone)) {}
  ~TStageMessageEvent() override {
    if (FDone) FDone->release();
  }

  unsigned Msg;
  PTrainMassageInfo Info;

 private:
  std::shared_ptr<QSemaphore> FDone;  // shared: a stopped sender may have gone already
};

}  // namespace

TQtMessageWindow::TQtMessageWindow(THandler Handler, QObject* Parent)
    : QObject(Parent), FHandler(std::move(Handler)) {}

void TQtMessageWindow::SendMessage(unsigned Msg, PTrainMassageInfo Info, std::stop_token Stop) {
  if (QThread::currentThread() == thread()) {
    FHandler(Msg, std::move(Info));
    return;
  }
  auto Done = std::make_shared<QSemaphore>();
  QCoreApplication::postEvent(this, new TStageMessageEvent(Msg, std::move(Info), Done));
  std::stop_callback Release(Stop, [Done] { Done->release(); });
  Done->acquire();
}

void TQtMessageWindow::PostMessage(unsigned Msg, PTrainMassageInfo Info) {
  QCoreApplication::postEvent(this, new TStageMessageEvent(Msg, std::move(Info), nullptr));
}

bool TQtMessageWindow::event(QEvent* Event) {
  if (Event->type() != kStageMessageEvent) return QObject::event(Event);
  auto* Message = static_cast<TStageMessageEvent*>(Event);
  FHandler(Message->Msg, std::move(Message->Info));
  return true;
}

}  // namespace orvo
