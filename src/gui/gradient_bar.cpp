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
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientBar::SetPosition(int Position) {
  Position = std::clamp(Position, kMin, kMax);
  if (Position == FPosition) return;
  FPosition = Position;
  update();
}

void TGradientBar::SetFailed(bool Failed) {
  if (Failed == FFailed) return;
  FFailed = Failed;
  update();
}

void TGradientBar::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  if (FFailed) {
    Painter.fillRect(rect(), QColor(200, 0, 0));
    Painter.setPen(QPen(QColor(110, 0, 0), 2));
    Painter.drawRect(rect().adjusted(1, 1, -1, -1));
    return;
  }
  Painter.fillRect(rect(), Qt::black);
  const int Filled = height() * (FPosition - kMin) / (kMax - kMin);
  if (Filled <= 0) return;
  QLinearGradient Gradient(0, height(), 0, 0);
  Gradient.setColorAt(0, Qt::red);
  Gradient.setColorAt(1, Qt::green);
  Painter.fillRect(QRect(0, height() - Filled, width(), Filled), Gradient);
}

}  // namespace orvo
