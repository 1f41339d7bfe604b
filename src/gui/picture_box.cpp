#include "gui/picture_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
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

QColor OverlayColour(TOverlayKind Kind) {
  switch (Kind) {
    case okIdeal:
      return QColor(0, 255, 128);
    case okRecognised:
      return QColor(0, 190, 255);
    case okHighlight:
      return QColor(255, 0, 255);
  }
  return Qt::white;
}

void TPictureBox::SetOverlays(std::vector<TPictureOverlay> Overlays) {
  if (Overlays == FOverlays) return;
  FOverlays = std::move(Overlays);
  update();
}

std::vector<QRectF> TPictureBox::Outlines(TOverlayKind Kind) const {
  std::vector<QRectF> Circles;
  for (const TPictureOverlay& O : FOverlays)
    if (O.Kind == Kind) Circles.push_back(O.Circle);
  return Circles;
}

QRect FittedPictureRect(const QSize& Size, bool Smooth) {
  // An area smaller than the picture gives 0 here and takes the stepped branch even without
  // Smooth. For 800 x 500 the zoom is min(2, 2) = 2, so 640 x 480 at (80, 10); with Smooth, 166
  // steps give 664 x 498 at (68, 1).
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

QRect TPictureBox::PictureRect() const {
  if (FZoom == 0) return FittedPictureRect(size(), FSmooth);
  return QRect(FOrigin, QSize(kFrameWidth * FZoom, kFrameHeight * FZoom));
}

void TPictureBox::SetView(int Zoom, QPoint Origin) {
  Zoom = std::clamp(Zoom, 0, kMaxZoom);
  if (Zoom == 0) Origin = QPoint();
  if (Zoom == FZoom && Origin == FOrigin) return;
  FZoom = Zoom;
  FOrigin = Origin;
  update();
}

void TPictureBox::ZoomAbout(const QPointF& At, int Steps) {
  const QRect Now = PictureRect();
  // The fitted picture zooms on from its own whole factor (at least 1).
  const int From = std::max(1, Now.width() / kFrameWidth);
  const int To = std::clamp((FZoom == 0 ? From : FZoom) + Steps, 1, kMaxZoom);
  const std::optional<QPoint> Pixel = PixelAt(At);
  if (!Pixel) {
    // Over the margins: about the centre of the picture in view.
    SetView(To, Now.center() - QPoint(kFrameWidth * To, kFrameHeight * To) / 2);
    return;
  }
  // The screen pixel under the cursor keeps its place within the picture pixel, scaled.
  const QPoint Screen(static_cast<int>(std::floor(At.x())), static_cast<int>(std::floor(At.y())));
  const double Scale = Now.width() / static_cast<double>(kFrameWidth);
  const auto Within = [&](int Offset) {
    return std::clamp(static_cast<int>(std::floor((Offset + 0.5) * To / Scale)), 0, To - 1);
  };
  const int dx = Within(Screen.x() - Now.left() - static_cast<int>(Pixel->x() * Scale));
  const int dy = Within(Screen.y() - Now.top() - static_cast<int>(Pixel->y() * Scale));
  SetView(To, QPoint(Screen.x() - Pixel->x() * To - dx, Screen.y() - Pixel->y() * To - dy));
}

std::optional<QPoint> TPictureBox::PixelAt(const QPointF& Point) const {
  const QRect Target = PictureRect();
  const double Column = (Point.x() - Target.left()) * kFrameWidth / Target.width();
  const double Row = (Point.y() - Target.top()) * kFrameHeight / Target.height();
  if (Column < 0 || Row < 0 || Column >= kFrameWidth || Row >= kFrameHeight) return std::nullopt;
  return QPoint(static_cast<int>(Column), static_cast<int>(Row));
}

void TPictureBox::wheelEvent(QWheelEvent* Event) {
  FWheel += Event->angleDelta().y();
  const int Steps = FWheel / 120;  // one step a notch of the wheel
  FWheel -= Steps * 120;
  if (Steps != 0) {
    ZoomAbout(Event->position(), Steps);
    emit ViewChanged();
  }
  Event->accept();
}

void TPictureBox::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && FZoom > 0) {
    FDragFrom = Event->position().toPoint() - FOrigin;
    setCursor(Qt::ClosedHandCursor);
  }
  QWidget::mousePressEvent(Event);
}

void TPictureBox::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton && FDragFrom) {
    FDragFrom.reset();
    unsetCursor();
  }
  QWidget::mouseReleaseEvent(Event);
}

void TPictureBox::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) {
    FDragFrom.reset();
    unsetCursor();
    FitPicture();
    emit ViewChanged();
  }
  QWidget::mouseDoubleClickEvent(Event);
}

void TPictureBox::mouseMoveEvent(QMouseEvent* Event) {
  if (FDragFrom && (Event->buttons() & Qt::LeftButton)) {
    // At least a little of the picture stays in view, however far it is dragged.
    constexpr int Keep = 16;
    const QPoint To = Event->position().toPoint() - *FDragFrom;
    SetView(FZoom, QPoint(std::clamp(To.x(), Keep - kFrameWidth * FZoom, width() - Keep),
                          std::clamp(To.y(), Keep - kFrameHeight * FZoom, height() - Keep)));
    emit ViewChanged();
  }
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
  if (FZoom == 0) {
    Painter.drawImage(Target, FPicture);
  } else {
    // Zoomed: only the picture pixels in view, each a square of FZoom screen pixels.
    const QRect Visible = Target & rect();
    if (Visible.isEmpty()) return;
    // Offsets within the picture are never negative: whole division is the floor.
    const auto PixelOf = [&](QPoint At) {
      return QPoint((At.x() - Target.left()) / FZoom, (At.y() - Target.top()) / FZoom);
    };
    const QPoint First = PixelOf(Visible.topLeft()), Last = PixelOf(Visible.bottomRight());
    const QRect Source(First, Last);
    Painter.drawImage(QRect(Target.topLeft() + First * FZoom, Source.size() * FZoom), FPicture,
                      Source);
  }
  if (FOverlays.empty()) return;
  // Picture pixels to control pixels, as the zoomed picture is drawn; the lines and labels keep
  // their screen size at any zoom.
  const double Scale = Target.width() / static_cast<double>(FPicture.width());
  const auto OnScreen = [&](const QRectF& Circle) {
    return QRectF(Target.left() + Circle.left() * Scale, Target.top() + Circle.top() * Scale,
                  Circle.width() * Scale, Circle.height() * Scale);
  };
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setBrush(Qt::NoBrush);
  for (const TPictureOverlay& O : FOverlays) {
    QPen Pen(OverlayColour(O.Kind));
    Pen.setWidth(O.Kind == okHighlight ? 3 : 2);
    Painter.setPen(Pen);
    // The chosen wheel is ringed a little outside its disc, so its own outline stays in view.
    const QRectF Circle = OnScreen(O.Circle);
    Painter.drawEllipse(O.Kind == okHighlight ? Circle.adjusted(-4, -4, 4, 4) : Circle);
  }
  for (const TPictureOverlay& O : FOverlays) {
    if (O.Label.isEmpty()) continue;
    const QRectF Circle = OnScreen(O.Circle);
    const int Width = fontMetrics().horizontalAdvance(O.Label) + 4;
    const int Height = fontMetrics().height();
    // Apart where the circles of a wheel meet: a recognised wheel's numbers above it, an ideal
    // wheel's below it, the chosen wheel's name to its right.
    const QRectF Place =
        O.Kind == okHighlight
            ? QRectF(Circle.right() + 6, Circle.center().y() - Height / 2.0, Width, Height)
            : QRectF(Circle.center().x() - Width / 2.0,
                     O.Kind == okIdeal ? Circle.bottom() + 1 : Circle.top() - Height - 1, Width,
                     Height);
    // Dark under the text, so it reads over any colour of the map.
    Painter.fillRect(Place, QColor(0, 0, 0, 160));
    Painter.setPen(OverlayColour(O.Kind));
    Painter.drawText(Place, Qt::AlignCenter, O.Label);
  }
}

}  // namespace orvo
