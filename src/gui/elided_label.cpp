#include "gui/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace orvo {

TElidedLabel::TElidedLabel(const QString& Name, QWidget* Parent) : QLabel(Parent) {
  setObjectName(Name);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::SetWholeText(const QString& Text) {
  setText(Text);
  setToolTip(Text);
}

QString TElidedLabel::ShownText() const {
  return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// One line high and no width of its own: the layout gives it the room there is.
QSize TElidedLabel::minimumSizeHint() const {
  return {0, QLabel::minimumSizeHint().height()};
}

QSize TElidedLabel::sizeHint() const {
  return {0, QLabel::sizeHint().height()};
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  drawFrame(&Painter);
  style()->drawItemText(&Painter, contentsRect(),
                        QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

}  // namespace orvo
