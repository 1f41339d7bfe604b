/*
 * Builds the wheel and speed grids as rows of text cells, which TableToTsv joins into one string.
 * The task overload takes its wheels through WheelsOf, so a task without a wheel list yields the
 * header row alone.
 */
#include "shell/grid_tables.h"

#include "shell/measured.h"
#include "shell/rounding.h"
#include "shell/text_format.h"

namespace orvo {

TTextTable WheelGridTable(const std::vector<TWheelData>& Wheels, bool Measured) {
  TTextTable T;
  T.push_back({"№", "Frame", "№ wheel", "№ wag", "X", "D", "Т wheel", "Т box", "Rail"});
  const auto Cell = [&](double Value) {
    return Measured ? std::to_string(RoundToInt(Value)) : std::string(kNotMeasuredCell);
  };
  for (size_t i = 0; i < Wheels.size(); ++i) {
    const TWheelData& W = Wheels[i];
    // The diameter is doubled before Cell rounds it, and the rail is Y plus the radius: R 20 and Y
    // 100 give "40" and "120".
    T.push_back({std::to_string(i), std::to_string(W.Frame), std::to_string(W.axel),
                 std::to_string(W.car), FormatG15(W.X), Cell(2 * W.R), Cell(W.WheelTemp),
                 Cell(W.BuksaTemp), Cell(W.Y + W.R)});
  }
  return T;
}

TTextTable WheelGridTable(const TTaskResults& Task) {
  return WheelGridTable(WheelsOf(Task.Wheels.get()));
}

TTextTable SpeedGridHeader() {
  return {{"Frame", "Travel, px"}};
}

TTextTable SpeedGridTable(const TTaskResults& Task) {
  // FramesCount must not be negative, since row 0 has to exist for the header.
  TTextTable T(static_cast<size_t>(Task.FramesCount) + 1, std::vector<std::string>(2));
  T[0] = SpeedGridHeader()[0];
  for (int i = 0; i < Task.FramesCount; ++i) {
    T[i + 1][0] = std::to_string(i);
    // Frames past the end of the speed list keep their row, with an empty travel cell.
    T[i + 1][1] = i < static_cast<int>(Task.speed.size()) ? std::to_string(Task.speed[i]) : "";
  }
  return T;
}

std::vector<TWheelData> WheelsOf(const TWheelList* Wheels) {
  std::vector<TWheelData> Result;
  if (!Wheels) return Result;
  Result.reserve(static_cast<size_t>(Wheels->Count()));
  for (int i = 0; i < Wheels->Count(); ++i) Result.push_back(Wheels->Get(i));
  return Result;
}

std::string TableToTsv(const TTextTable& Table) {
  std::string Out;
  for (const auto& Row : Table) {
    // Cells are copied unescaped, so a tab or line break inside one would shift the columns.
    for (size_t c = 0; c < Row.size(); ++c) {
      if (c) Out += '\t';
      Out += Row[c];
    }
    Out += "\r\n";
  }
  return Out;
}

}  // namespace orvo
