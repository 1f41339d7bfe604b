// The "Faults" group of the Generation tab: hot axle boxes and hot wheels injected into the next
// virtual train, asked for one by one (side, axle counted from 1 along the train, part, delta in
// levels) in a small editable list, and random ones by a rate and a range of sizes drawn from
// the train's seed. Off by default: an empty list and rate "off" paint the faithful train. The
// main window adds these options to the "Camera and scene" group's when "Generate virtual
// train" is pressed.
#pragma once

#include <QGroupBox>
#include <vector>

#include "shell/scene_options.h"

class QDoubleSpinBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace orvo {

// The list's limits are the runner's: kMaxFaultAxle and kMaxFaultDelta of shell/scene_options.h.

class TFaultsGroup final : public QGroupBox {
  Q_OBJECT

 public:
  explicit TFaultsGroup(QWidget* Parent = nullptr);
  // Sets the fault members of Scene (Faults, FaultRate, FaultDeltaMin/Max) and leaves the rest.
  void AddTo(TSceneOptions& Scene) const;
  std::vector<TInjectedFault> Faults() const;
  void SetFaults(const std::vector<TInjectedFault>& Faults);
  // A new row of the list: the right box of axle 1, 40 levels hotter, or the fault given.
  void AddFault(const TInjectedFault& Fault = {1, 1, fpBox, 40});
  // Removes the selected rows, or the last one when none is selected.
  void RemoveFault();

 private:
  QTableWidget* FList;
  QPushButton* FAdd;
  QPushButton* FRemove;
  QDoubleSpinBox* FRate;
  QSpinBox* FDeltaMin;
  QSpinBox* FDeltaMax;
};

}  // namespace orvo
