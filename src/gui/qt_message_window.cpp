#include "gui/qt_message_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSemaphore>
#include <QThread>

namespace orvo {

namespace {

const QEvent::Type kStageMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// One stage message in the GUI queue. It owns the record until the handler takes it; its end
// (after handling, or when Qt discards it) releases the sender of a blocking send.
class TStageMessageEvent final : public QEvent {
 public:
  TStageMessageEvent(unsigned AMsg, PTrainMassageInfo AInfo, QSemaphore* ADone)
      : QEvent(kStageMessageEvent), Msg(AMsg), Info(std::move(AInfo)), FDone(ADone) {}
  ~TStageMessageEvent() override {
    if (FDone) FDone->release();
  }

  unsigned Msg;
  PTrainMassageInfo Info;

 private:
  QSemaphore* FDone;
};

}  // namespace

TQtMessageWindow::TQtMessageWindow(THandler Handler, QObject* Parent)
    : QObject(Parent), FHandler(std::move(Handler)) {}

void TQtMessageWindow::SendMessage(unsigned Msg, PTrainMassageInfo Info) {
  if (QThread::currentThread() == thread()) {
    FHandler(Msg, std::move(Info));
    return;
  }
  QSemaphore Done;
  QCoreApplication::postEvent(this, new TStageMessageEvent(Msg, std::move(Info), &Done));
  Done.acquire();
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
