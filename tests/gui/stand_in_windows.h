// What the window tests over stand-in workers share: for every test the main window and the
// progress window opened afresh over a stand-in factory that has made nothing yet, and the ways
// to drive them (a generation waited for, a dialog closed again, a stage message made).
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "gui/gradient_bar.h"
#include "gui_test_support.h"
#include "support/stand_in_stages.h"

namespace orvo {

inline PTrainMassageInfo Message(const char* Stage, uint8_t Channel, uint8_t Percent) {
  auto Info = std::make_unique<TTrainMassageInfo>();
  Info->ModuleName = Stage;
  Info->Channel = Channel;
  Info->PercentComplete = Percent;
  return Info;
}

class TStandInWindows : public TFormFixture {
 protected:
  std::unique_ptr<TStandInFactory> Factory;  // a fresh one for every test

  // For each test's init() and cleanup().
  void OpenFresh() {
    Factory = std::make_unique<TStandInFactory>();
    OpenWindows(*Factory);
  }
  void CloseFresh() {
    CloseWindows();
    Factory.reset();
  }

  TGradientBar* Bar(const char* Name) { return Child<TGradientBar>(Progress.get(), Name); }
  bool Idle() { return !Form->Controller().WorkersAlive(); }
  // Runs a command; true when it showed a modal dialog (closed again at once).
  bool ShowsADialog(const std::function<void()>& Command) {
    bool Shown = false;
    QTimer Closer;
    Closer.setInterval(50);
    connect(&Closer, &QTimer::timeout, this, [&] {
      if (QWidget* Dialog = QApplication::activeModalWidget()) {
        Shown = true;
        Dialog->close();
      }
    });
    Closer.start();
    Command();
    return Shown;
  }
  // Generates the stand-in train as the button does and waits until it plays on "Video".
  bool Generated() {
    Form->MakeBtnClick();
    return QTest::qWaitFor([this] {
      return Idle() && Form->Controller().StageSucceeded(1, stEmul) && Tabs()->currentIndex() == 1;
    });
  }
  // Generates and runs the recognition chain, waiting until both chains have ended.
  bool Recognised() {
    if (!Generated()) return false;
    QTest::mouseClick(Child<QPushButton>(Form.get(), "Button1"), Qt::LeftButton);
    return QTest::qWaitFor([this] {
      return Idle() && Form->Controller().ChainEnded(0) && Form->Controller().ChainEnded(1);
    });
  }
  // "Generate virtual train", "Open train…" and "Save train…" are enabled or disabled together.
  void TrainCommandsAre(bool Enabled) {
    for (const char* Name : {"MakeBtn", "SaveTrainBtn", "OpenTrainBtn"})
      QVERIFY2(Child<QPushButton>(Form.get(), Name)->isEnabled() == Enabled, Name);
  }
};

// The start of a window test program over stand-ins: the runtime and settings folders of its
// own, then the tests of TTest.
template <typename TTest>
int RunWithStandIns(int argc, char** argv) {
  EnsureRuntimeFolder();
  UsePrivateSettings();
  QApplication App(argc, argv);
  TTest Test;
  return QTest::qExec(&Test, argc, argv);
}

}  // namespace orvo
