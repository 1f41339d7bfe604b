// What the files of the main window (test_form*.cpp) share beside TTestForm itself: the tab
// numbers and the small control makers. Internal to src/gui.
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace orvo {

// The tabs of PageControl1, in their order.
constexpr int kTabVideo = 1;

// A push button named Name (its object name) with Caption.
QPushButton* MakeButton(const QString& Name, const QString& Caption, QWidget* Parent);

}  // namespace orvo
