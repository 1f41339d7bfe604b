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

void TPictureBox::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.drawImage(rect(), FPicture);
}

}  // namespace orvo
