// The charts of the "Speed" tab: per channel the train's travel per frame (the speed table's
// column) and the speed per frame (difference of consecutive travel), with the generated
// train's true speed as a dashed reference line.
#pragma once

#include <QWidget>
#include <array>

#include "shell/task_types.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace orvo {

class TSpeedChart final : public QWidget {
  Q_OBJECT

 public:
  explicit TSpeedChart(QWidget* Parent = nullptr);

  // Channel c's speed table (the travel per frame, or for 50 frames or fewer the uncleaned
  // shift of every frame, summed here into travel); TrueSpeed is the generated speed, signed
  // as the travel is.
  void SetChannel(int Channel, const TLongIntArray& Table, double TrueSpeed);
  // Every line empty (a new train is being generated).
  void Clear();

 private:
  struct TPlot {
    QChart* Chart = nullptr;
    QChartView* View = nullptr;
    std::array<QLineSeries*, 2> Channel{};
    QLineSeries* Reference = nullptr;  // none on the travel chart
    QValueAxis* X = nullptr;
    QValueAxis* Y = nullptr;
  };
  TPlot MakePlot(const QString& Name, const QString& Title, const QString& Quantity,
                 const QString& Line, const QString& Reference);
  static void FitAxes(TPlot& Plot);

  TPlot FTravel;
  TPlot FSpeed;
};

}  // namespace orvo
