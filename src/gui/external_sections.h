// The external algorithm's sections of the "Comparison" and "Alarms" tabs: its status and wall
// time, its measures in columns beside the station's chain ("ext. L", "ext. R", as the runner
// prints them), and the alarms raised on its wheels with their score against the injected
// faults. Each is hidden until an external algorithm runs and shows only what it is given.
#pragma once

#include <QGroupBox>
#include <QString>

#include "pipeline/compare_report.h"
#include "pipeline/external_run.h"

class QLabel;
class QTableWidget;

namespace orvo {

class TAlarmsPage;

// "External algorithm: ok in 2.31 s", "External algorithm: failed: exit status 3 in 0.01 s",
// "External algorithm: failed: the train could not be saved for it: …" (it did not start).
QString ExternalStatusText(const TExternalRun& Run);

class TExternalComparison final : public QGroupBox {
  Q_OBJECT

 public:
  explicit TExternalComparison(QWidget* Parent = nullptr);
  void ShowRunning(const QString& Command);
  // The run's end: its status and, when it is ok and BuiltIn is given (a train with its ideal
  // wheels), its measures beside the chain's.
  void ShowRun(const TExternalRun& Run, const TRunComparison* BuiltIn);
  void Clear();  // hidden: no external algorithm ran on this train

 private:
  QLabel* FStatus;
  QTableWidget* FTable;
};

class TExternalAlarms final : public QGroupBox {
  Q_OBJECT

 public:
  explicit TExternalAlarms(QWidget* Parent = nullptr);
  void ShowRunning(const QString& Command);
  void ShowRun(const TExternalRun& Run);
  void Clear();

 private:
  QLabel* FStatus;
  TAlarmsPage* FAlarms;  // the alarms tab's own view, of the external algorithm's wheels
};

}  // namespace orvo
