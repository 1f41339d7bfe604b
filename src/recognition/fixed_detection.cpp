/*
 * Turns one task and a fixed set of settings into a filled candidate table. Parameters are
 * initialised first because the checks read the method list, wheel diameter and base lines count
 * from them. The checks come before any cache is built, so a rejected setting leaves Kadrs
 * untouched but P already partly filled.
 */
#include "recognition/fixed_detection.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "recognition/motion_table.h"
#include "shell/text_format.h"

namespace orvo {

void DetectWithFixedSettings(const TTaskResults& Task, const TFixedDetectionSettings& Settings,
                             TGeneralParameters& P, TAllKadrs& Kadrs) {
  InitGeneralParameters(static_cast<uint8_t>(Task.RailLine), static_cast<int16_t>(Task.Diameter),
                        P);
  P.TrainNumber = Task.TrainNumber;
  P.AVIFileName = Task.Video ? Task.Video->FileName : std::string();
  P.Channel = Task.ChannelNum;
  const double Speed = 0 - Task.AverageSpeed;
  // An average speed of 40 gives Speed -40 and direction 1; zero gives -1.
  P.General.Direction = Speed < 0 ? 1 : -1;

  if (Settings.Method < 0 || Settings.Method >= static_cast<int>(P.Methods.size()))
    throw std::invalid_argument(Format("Detection method %d: the method list has entries 0..%d",
                                       Settings.Method, static_cast<int>(P.Methods.size()) - 1));
  P.CurrentMethod = static_cast<uint8_t>(Settings.Method);
  // The span 160 -/+ Round(MinDiameter x factor) must stay inside the frame's columns.
  const double HalfSpan = P.Center.MinDiameter * Settings.WidthFactor;
  // The finite test is needed because NaN passes both comparisons. A half span of 159.5 could
  // round to 160, putting the right end at column 320.
  if (!std::isfinite(Settings.WidthFactor) || Settings.WidthFactor <= 0 || HalfSpan >= 159.5)
    throw std::invalid_argument(Format(
        "Width factor %.15g: with a wheel of %d pixels the span "
        "160 -/+ %.15g leaves the frame's columns 0..%d",
        Settings.WidthFactor, static_cast<int>(P.Center.MinDiameter), HalfSpan, kFrameWidth - 1));
  SetWheelLineWidth(P, Settings.WidthFactor);
  const int Lines = Settings.LinesCount.value_or(P.General.scount);
  // Checked as an int, since the cast to uint8_t below would turn 257 into 1.
  if (Lines < 1 || Lines > kBandRows)
    throw std::invalid_argument(
        Format("Lines count %d: the wheel band has rows 1..%d", Lines, kBandRows));
  P.LinesCount = static_cast<uint8_t>(Lines);

  TCache Cache;
  BuildFrameCache(Task, Cache);
  const int n = static_cast<int>(Cache.size());
  TKadrInfoArray KI;
  BuildKadrInfo(Task, KI);
  TWideCache Wide(static_cast<size_t>(n));
  if (n > 0) BuildWideCache(Cache, P.LinesCount, Wide, 0, n - 1, Settings.Mode);
  Kadrs.assign(static_cast<size_t>(n), TKadrs{});
  // Ten frames give 1..8, so each has both neighbours; under three frames the range is empty.
  P.General.start = 1;
  P.General.stop = n - 2;
  DetectWheels(P, Wide, n, Speed, KI, Kadrs);
}

}  // namespace orvo
