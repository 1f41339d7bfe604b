// The two decorative pictures of the "About" tab, drawn by the program itself: a thermal
// picture of a wheel (238 x 238), painted as a frame and shown through the workbench's own grey
// rendering, and a thermal view of a bogie (575 x 495).
#pragma once

#include <QImage>

namespace orvo {

QImage ThermalWheelPicture();
QImage ThermalBogiePicture();

}  // namespace orvo
