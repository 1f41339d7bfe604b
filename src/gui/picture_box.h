// A picture control of the main window: holds a 320 x 240 picture and draws it centred at its
// own 4 : 3 aspect, never stretched: by default zoomed by the largest whole factor that fits
// (every picture pixel an equal square), with smooth scaling as an option that fills the
// largest 4 : 3 rectangle. GreyImage turns the core's bottom-up grey buffer into the top-down
// picture (buffer line j is picture line 239 - j). Outlines are drawn over the zoomed picture
// when painting only; the picture itself never changes for them. The pixel under the cursor is
// reported as it moves (PixelHovered), so the window can read out its level.
#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>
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
  void SetPicture(QImage Picture);  // 320 x 240, top line first
  const QImage& Picture() const { return FPicture; }

  // Ellipses in picture coordinates (pixels, origin top-left), drawn over the picture.
  void SetOutlines(std::vector<QRectF> Outlines);
  const std::vector<QRectF>& Outlines() const { return FOutlines; }

  // Smooth scaling to the largest 4 : 3 rectangle instead of the whole-factor zoom.
  void SetSmoothScaling(bool Smooth);
  bool SmoothScaling() const { return FSmooth; }
  // Where the picture is drawn in the control: centred, 4 : 3.
  QRect PictureRect() const;

  // The picture pixel (column, row from the top) drawn at Point of the control; nothing in the
  // margins.
  std::optional<QPoint> PixelAt(const QPointF& Point) const;

  QSize sizeHint() const override { return QSize(385, 337); }

 signals:
  // The cursor moved over picture pixel (Column, Row); Column -1 once it left the picture.
  void PixelHovered(int Column, int Row);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;

 private:
  QImage FPicture;
  std::vector<QRectF> FOutlines;
  bool FSmooth = false;
};

// The centred 4 : 3 rectangle a 320 x 240 picture takes in an area of Size: the largest whole
// zoom factor that fits, or (Smooth, or an area smaller than the picture) the largest 4 : 3
// rectangle.
QRect FittedPictureRect(const QSize& Size, bool Smooth);

}  // namespace orvo
