// The "Camera and scene" group of the Generation tab: the camera effects and the speed change
// the next virtual train is painted with, each off at its default. The main window reads the
// options from it when "Generate virtual train" is pressed and hands them to the controller.
#pragma once

#include <QGroupBox>

#include "shell/scene_options.h"

class QDoubleSpinBox;
class QSpinBox;

namespace orvo {

class TSceneGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TSceneGroup(QWidget* Parent = nullptr);
  TSceneOptions Options() const;
  void SetOptions(const TSceneOptions& Options);

 private:
  QDoubleSpinBox* FNoise;
  QDoubleSpinBox* FFixedPattern;
  QDoubleSpinBox* FBlur;
  QDoubleSpinBox* FSmear;
  QDoubleSpinBox* FUnevenHeat;
  QSpinBox* FRailRows;
  QSpinBox* FRailLevel;
  QSpinBox* FSpeedEnd;
};

}  // namespace orvo
