// A vertical progress bar of the progress window: range 0..100 on black, filled from the bottom
// with a gradient that runs from red at the bottom to green at the top. A bar whose stage failed
// is drawn red all over with a red frame, whatever its position, until it is reset.
#pragma once

#include <QWidget>

namespace orvo {

class TGradientBar final : public QWidget {
  Q_OBJECT

 public:
  explicit TGradientBar(const QString& Name, QWidget* Parent = nullptr);

  int Position() const { return FPosition; }
  // Clamped to 0..100.
  void SetPosition(int Position);
  bool Failed() const { return FFailed; }
  void SetFailed(bool Failed);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  int FPosition = 50;
  bool FFailed = false;
};

}  // namespace orvo
