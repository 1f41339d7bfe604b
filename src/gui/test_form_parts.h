// What the files of the main window (test_form*.cpp) share beside TTestForm itself: the tab
// numbers and the small control makers. Internal to src/gui.
#pragma once

#include <QString>

class QLayout;
class QPushButton;
class QWidget;

namespace orvo {

// The tabs of PageControl1, in their order.
constexpr int kTabVideo = 1;

// A push button named Name (its object name) with Caption.
QPushButton* MakeButton(const QString& Name, const QString& Caption, QWidget* Parent);

class TColourBar;
class THistogramView;
class TPictureBox;

// A picture with its colour bar beside it and its histogram below.
QLayout* PictureColumn(TPictureBox* Picture, TColourBar* Bar, THistogramView* Histogram);

}  // namespace orvo
