// A picture control of the main window: holds a 320 x 240 picture and draws it centred at its
// own 4 : 3 aspect, never stretched: by default zoomed by the largest whole factor that fits
// (every picture pixel an equal square), with smooth scaling as an option that fills the
// largest 4 : 3 rectangle. GreyImage turns the core's bottom-up grey buffer into the top-down
// picture (buffer line j is picture line 239 - j). Overlays (circles of wheels, with their
// numbers) are drawn over the zoomed picture when painting only; the picture itself never
// changes for them. The pixel under the cursor is
// reported as it moves (PixelHovered), so the window can read out its level. The mouse wheel
// zooms about the cursor by whole factors (1 x to 16 x, so 4 : 3 and square pixels are kept),
// dragging pans the zoomed picture and a double-click fits it again.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <vector>

#include "shell/frame_store.h"

namespace orvo {

// A circle drawn over a picture, in picture coordinates (pixels, origin top-left), with a label
// beside it (none when empty): an ideal wheel, a recognised wheel, or the wheel a grid row chose.
enum TOverlayKind : int { okIdeal = 0, okRecognised = 1, okHighlight = 2 };
struct TPictureOverlay {
  TOverlayKind Kind = okIdeal;
  QRectF Circle;
  QString Label;
  friend bool operator==(const TPictureOverlay&, const TPictureOverlay&) = default;
};
// The colour each kind is drawn in.
QColor OverlayColour(TOverlayKind Kind);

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

  void SetOverlays(std::vector<TPictureOverlay> Overlays);
  const std::vector<TPictureOverlay>& Overlays() const { return FOverlays; }
  // The circles of the overlays of one kind.
  std::vector<QRectF> Outlines(TOverlayKind Kind = okIdeal) const;

  // Smooth scaling to the largest 4 : 3 rectangle instead of the whole-factor zoom.
  void SetSmoothScaling(bool Smooth);
  bool SmoothScaling() const { return FSmooth; }
  // Where the picture is drawn in the control: fitted (centred, 4 : 3), or zoomed where it was
  // zoomed and panned to (it may reach beyond the control).
  QRect PictureRect() const;

  // The whole zoom factor and where the picture's top-left corner lies in the control; Zoom 0:
  // fitted. SetView clamps the factor to 0 .. 16; dragging keeps part of the picture in view.
  static constexpr int kMaxZoom = 16;
  int Zoom() const { return FZoom; }
  QPoint Origin() const { return FOrigin; }
  void SetView(int Zoom, QPoint Origin);
  void FitPicture() { SetView(0, QPoint()); }
  // One wheel step in (Steps > 0) or out about the control point At: the picture pixel under it
  // stays under it.
  void ZoomAbout(const QPointF& At, int Steps);

  // The picture pixel (column, row from the top) drawn at Point of the control; nothing in the
  // margins.
  std::optional<QPoint> PixelAt(const QPointF& Point) const;

  QSize sizeHint() const override { return QSize(385, 337); }

 signals:
  // The cursor moved over picture pixel (Column, Row); Column -1 once it left the picture.
  void PixelHovered(int Column, int Row);
  // The user zoomed, panned or fitted the picture.
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void leaveEvent(QEvent* Event) override;

 private:
  QImage FPicture;
  std::vector<TPictureOverlay> FOverlays;
  bool FSmooth = false;
  int FZoom = 0;  // 0: fitted
  QPoint FOrigin;
  int FWheel = 0;                   // wheel angle not yet a whole step
  std::optional<QPoint> FDragFrom;  // the cursor where a drag began, less the origin then
};

// The centred 4 : 3 rectangle a 320 x 240 picture takes in an area of Size: the largest whole
// zoom factor that fits, or (Smooth, or an area smaller than the picture) the largest 4 : 3
// rectangle.
QRect FittedPictureRect(const QSize& Size, bool Smooth);

}  // namespace orvo
