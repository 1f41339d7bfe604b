#include "gui/about_pictures.h"

#include <QPainter>
#include <QRadialGradient>
#include <cmath>

#include "gui/picture_box.h"
#include "shell/frame_store.h"

namespace orvo {

namespace {

// Temperature level of a wheel at distance Dist from its centre: a warm disc with a hot axle box
// in the middle and a bright rim where the brake shoe rubs.
int WheelLevel(double Dist, double Radius) {
  if (Dist > Radius) return 12;
  if (Dist < 0.18 * Radius) return 250 - static_cast<int>(200 * Dist / Radius);
  if (Dist > 0.86 * Radius) return 215;
  return 90 + static_cast<int>(60 * std::cos(Dist / Radius * 9.0));
}

}  // namespace

QImage ThermalWheelPicture() {
  T320x240x16bit Frame{};
  const double Cx = 159.5, Cy = 119.5, Radius = 112;
  for (int Row = 0; Row < kFrameHeight; ++Row)
    for (int x = 0; x < kFrameWidth; ++x)
      Frame[Row * kFrameWidth + x] =
          static_cast<uint16_t>(WheelLevel(std::hypot(x - Cx, Row - Cy), Radius));
  TGreyBuffer Buffer;
  FrameToGrey(Frame, Buffer);
  const int Side = 238;
  return GreyImage(Buffer).copy((kFrameWidth - Side) / 2, 1, Side, Side);
}

QImage ThermalBogiePicture() {
  QImage Picture(575, 495, QImage::Format_RGB32);
  Picture.fill(QColor(14, 14, 14));
  QPainter P(&Picture);
  P.setRenderHint(QPainter::Antialiasing);
  P.setPen(Qt::NoPen);
  // Wagon body, the side frame of the bogie, the rail and the sleepers below it.
  P.fillRect(QRect(0, 0, 575, 96), QColor(70, 70, 70));
  P.fillRect(QRect(40, 150, 495, 40), QColor(105, 105, 105));
  P.fillRect(QRect(0, 300, 575, 16), QColor(150, 150, 150));
  for (int x = 10; x < 575; x += 70) P.fillRect(QRect(x, 316, 44, 20), QColor(40, 40, 40));
  for (int Cx : {150, 425}) {
    QRadialGradient Wheel(Cx, 200, 100);
    Wheel.setColorAt(0.0, QColor(255, 255, 255));
    Wheel.setColorAt(0.2, QColor(190, 190, 190));
    Wheel.setColorAt(0.8, QColor(110, 110, 110));
    Wheel.setColorAt(0.93, QColor(210, 210, 210));
    Wheel.setColorAt(1.0, QColor(60, 60, 60));
    P.setBrush(Wheel);
    P.drawEllipse(QPointF(Cx, 200), 100, 100);
    P.setBrush(QColor(235, 235, 235));
    P.drawRect(QRectF(Cx - 26, 174, 52, 52));  // axle box
  }
  return Picture;
}

}  // namespace orvo
