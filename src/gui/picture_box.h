// A picture control of the main window: holds a 320 x 240 picture and stretches it to the
// control's size when painted. GreyImage turns the core's bottom-up grey buffer into the
// top-down picture (buffer line j is picture line 239 - j). Outlines are drawn over the
// stretched picture when painting only; the picture itself never changes for them.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <vector>

#include "shell/frame_store.h"

namespace orvo {

// The 320 x 240 grey picture of a buffer filled by FrameToGrey.
QImage GreyImage(const TGreyBuffer& Buffer);

class TPictureBox final : public QWidget {
  Q_OBJECT

 public:
  explicit TPictureBox(const QString& Name, QWidget* Parent = nullptr);

  // A 320 x 240 picture, all black.
  void InitTImage();
  void SetPicture(const TGreyBuffer& Buffer);
  const QImage& Picture() const { return FPicture; }

  // Ellipses in picture coordinates (pixels, origin top-left), drawn over the picture.
  void SetOutlines(std::vector<QRectF> Outlines);
  const std::vector<QRectF>& Outlines() const { return FOutlines; }

  QSize sizeHint() const override { return QSize(385, 337); }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QImage FPicture;
  std::vector<QRectF> FOutlines;
};

}  // namespace orvo
