// A one-line label for texts that may be longer than its room, such as the status line's run
// summaries: it keeps the whole text (text() and its tooltip) and paints it cut at the right end
// with an ellipsis where it does not fit, so a long text never widens the window or runs off it.
#pragma once

#include <QLabel>

namespace orvo {

class TElidedLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit TElidedLabel(const QString& Name, QWidget* Parent = nullptr);

  // The whole text becomes the label's text and its tooltip.
  void SetWholeText(const QString& Text);
  // What the label paints at its present width.
  QString ShownText() const;

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

}  // namespace orvo
