#include "gui/picture_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace orvo {

QImage GreyImage(const TGreyBuffer& Buffer) {
  QImage Image(kFrameWidth, kFrameHeight, QImage::Format_Grayscale8);
  for (int y = 0; y < kFrameHeight; ++y)
    std::memcpy(Image.scanLine(y), Buffer.data() + PictureRow(y) * kFrameWidth, kFrameWidth);
  return Image;
}

TPictureBox::TPictureBox(const QString& Name, QWidget* Parent) : QWidget(Parent) {
  setObjectName(Name);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(160, 120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMouseTracking(true);
  InitTImage();
}

void TPictureBox::InitTImage() {
  FPicture = QImage(kFrameWidth, kFrameHeight, QImage::Format_Grayscale8);
  FPicture.fill(0);
  update();
}

void TPictureBox::SetPicture(const TGreyBuffer& Buffer) {
  FPicture = GreyImage(Buffer);
  update();
}

void TPictureBox::SetPicture(QImage Picture) {
  FPicture = std::move(Picture);
  update();
}

void TPictureBox::SetOutlines(std::vector<QRectF> Outlines) {
  if (Outlines == FOutlines) return;
  FOutlines = std::move(Outlines);
  update();
}

QRect FittedPictureRect(const QSize& Size, bool Smooth) {
  const int Zoom = std::min(Size.width() / kFrameWidth, Size.height() / kFrameHeight);
  QSize Fitted;
  if (!Smooth && Zoom >= 1)
    Fitted = QSize(kFrameWidth * Zoom, kFrameHeight * Zoom);
  else {
    // The largest 4 : 3 size that fits, in whole steps of 4 x 3 so the aspect stays exact.
    const int Steps = std::max(1, std::min(Size.width() / 4, Size.height() / 3));
    Fitted = QSize(4 * Steps, 3 * Steps);
  }
  return QRect(QPoint((Size.width() - Fitted.width()) / 2, (Size.height() - Fitted.height()) / 2),
               Fitted);
}

void TPictureBox::SetSmoothScaling(bool Smooth) {
  if (Smooth == FSmooth) return;
  FSmooth = Smooth;
  update();
}

QRect TPictureBox::PictureRect() const { return FittedPictureRect(size(), FSmooth); }

std::optional<QPoint> TPictureBox::PixelAt(const QPointF& Point) const {
  const QRect Target = PictureRect();
  const double Column = (Point.x() - Target.left()) * kFrameWidth / Target.width();
  const double Row = (Point.y() - Target.top()) * kFrameHeight / Target.height();
  if (Column < 0 || Row < 0 || Column >= kFrameWidth || Row >= kFrameHeight) return std::nullopt;
  return QPoint(static_cast<int>(Column), static_cast<int>(Row));
}

void TPictureBox::mouseMoveEvent(QMouseEvent* Event) {
  const std::optional<QPoint> Pixel = PixelAt(Event->position());
  if (Pixel)
    emit PixelHovered(Pixel->x(), Pixel->y());
  else
    emit PixelHovered(-1, -1);
  QWidget::mouseMoveEvent(Event);
}

void TPictureBox::leaveEvent(QEvent* Event) {
  emit PixelHovered(-1, -1);
  QWidget::leaveEvent(Event);
}

void TPictureBox::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  const QRect Target = PictureRect();
  // The margins around the picture in the window's own colour, so its edges show.
  Painter.fillRect(rect(), palette().window());
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, Target.width() % kFrameWidth != 0);
  Painter.drawImage(Target, FPicture);
  if (FOutlines.empty()) return;
  // Picture pixels to control pixels, as the zoomed picture is drawn.
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.translate(Target.topLeft());
  Painter.scale(Target.width() / static_cast<double>(FPicture.width()),
                Target.height() / static_cast<double>(FPicture.height()));
  QPen Pen(QColor(0, 255, 128));
  Pen.setCosmetic(true);
  Pen.setWidth(2);
  Painter.setPen(Pen);
  Painter.setBrush(Qt::NoBrush);
  for (const QRectF& Outline : FOutlines) Painter.drawEllipse(Outline);
}

}  // namespace orvo
