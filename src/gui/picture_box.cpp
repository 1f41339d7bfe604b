#include "gui/picture_box.h"

#include <QPainter>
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

void TPictureBox::SetOutlines(std::vector<QRectF> Outlines) {
  if (Outlines == FOutlines) return;
  FOutlines = std::move(Outlines);
  update();
}

void TPictureBox::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.drawImage(rect(), FPicture);
  if (FOutlines.empty()) return;
  // Picture pixels to control pixels, as the stretched picture is drawn.
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.scale(width() / static_cast<double>(FPicture.width()),
                height() / static_cast<double>(FPicture.height()));
  QPen Pen(QColor(0, 255, 128));
  Pen.setCosmetic(true);
  Pen.setWidth(2);
  Painter.setPen(Pen);
  Painter.setBrush(Qt::NoBrush);
  for (const QRectF& Outline : FOutlines) Painter.drawEllipse(Outline);
}

}  // namespace orvo
