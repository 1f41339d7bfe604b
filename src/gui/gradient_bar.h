// A vertical progress bar of the progress window: range 0..100 on black, filled from the bottom
// with a gradient that runs from red at the bottom to green at the top. A bar whose stage failed
// is drawn red all over with a dark red frame, whatever its position; a bar whose stage ended
// without a result (a train not accepted, no motion measured) keeps its fill in amber inside an
// amber frame, so it never reads as a success. Both marks stay until the bar is reset.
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
  enum TMark { bmNone, bmFailed, bmNoResult };
  TMark Mark() const { return FMark; }
  bool Failed() const { return FMark == bmFailed; }
  void SetMark(TMark Mark);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  int FPosition = 50;
  TMark FMark = bmNone;
};

}  // namespace orvo
