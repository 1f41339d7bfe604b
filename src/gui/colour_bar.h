// The colour bar beside a video picture: the 256 colours of its map, hottest at the top, labelled
// with the levels of the window's ends and middle (in the low-byte view, the low 8 bits 0 to 255).
#pragma once

#include <QStringList>
#include <QWidget>

#include "gui/thermal_view.h"

namespace orvo {

class TColourBar final : public QWidget {
  Q_OBJECT

 public:
  explicit TColourBar(const QString& Name, QWidget* Parent = nullptr);
  // Windowed false: the low-byte view.
  void SetScale(TColourMap Map, bool Windowed, int Low, int High);
  // The labels, top to bottom.
  const QStringList& Labels() const { return FLabels; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TColourMap FMap = cpGrey;
  QStringList FLabels;
};

}  // namespace orvo
