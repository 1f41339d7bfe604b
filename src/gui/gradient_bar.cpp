/*
 * Paints a vertical level bar from a position and a mark. Both setters repaint only on a real
 * change, and paintEvent() draws from that state alone.
 */
#include "gui/gradient_bar.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace orvo {

namespace {
constexpr int kMin = 0;
constexpr int kMax = 100;
}  // namespace

TGradientBar::TGradientBar(const QString& Name, QWidget* Parent) : QWidget(Parent) {
  setObjectName(Name);
  // Qt no longer erases the background, so each path through paintEvent() has to cover the whole
  // widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientBar::SetPosition(int Position) {
  Position = std::clamp(Position, kMin, kMax);
  if (Position == FPosition) return;
  FPosition = Position;
  update();
}

void TGradientBar::SetMark(TMark Mark) {
  if (Mark == FMark) return;
  FMark = Mark;
  update();
}

void TGradientBar::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  if (FMark == bmFailed) {
    Painter.fillRect(rect(), QColor(200, 0, 0));
    Painter.setPen(QPen(QColor(110, 0, 0), 2));
    Painter.drawRect(rect().adjusted(1, 1, -1, -1));
    return;
  }
  Painter.fillRect(rect(), Qt::black);
  // Multiplying first keeps the integer precision: height 30 at position 50 gives 15, while 50 /
  // 100 would give 0.
  const int Filled = height() * (FPosition - kMin) / (kMax - kMin);
  if (Filled > 0) {
    const QRect Fill(0, height() - Filled, width(), Filled);
    if (FMark == bmNoResult) {
      Painter.fillRect(Fill, QColor(230, 160, 0));
    } else {
      // The gradient spans the widget and not the fill, so a low bar shows only the red end.
      QLinearGradient Gradient(0, height(), 0, 0);
      Gradient.setColorAt(0, Qt::red);
      Gradient.setColorAt(1, Qt::green);
      Painter.fillRect(Fill, Gradient);
    }
  }
  if (FMark == bmNoResult) {
    Painter.setPen(QPen(QColor(230, 160, 0), 2));
    Painter.drawRect(rect().adjusted(1, 1, -1, -1));
  }
}

}  // namespace orvo
