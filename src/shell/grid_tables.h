// The result grids as plain tables of texts, cell by cell as the window shows them: the wheel
// grids ("Algorithm results", "Model parameters") and the speed grids. The Qt grids fill from
// these tables and the headless runner writes them as TSV files.
#pragma once

#include <string>
#include <vector>

#include "shell/task_results.h"

namespace orvo {

// Rows of cells; row 0 is the grid's header row.
using TTextTable = std::vector<std::vector<std::string>>;

// Header "№", "Frame", "№ wheel", "№ wag", "X", "D", "Т wheel", "Т box", "Rail", then one row a
// wheel. Measured false: recognised wheels the diameter stage has not measured, whose "D",
// "Т wheel", "Т box" and "Rail" cells are "-" (recognition writes only nominal values there).
TTextTable WheelGridTable(const std::vector<TWheelData>& Wheels, bool Measured = true);
TTextTable WheelGridTable(const TTaskResults& Task);
// The speed grid's header row: "Frame", "Travel, px".
TTextTable SpeedGridHeader();
// FramesCount + 1 rows of 2 columns: the header row, then row i + 1 holds i and speed[i].
TTextTable SpeedGridTable(const TTaskResults& Task);

// The wheels of a list as plain records, in list order.
std::vector<TWheelData> WheelsOf(const TWheelList* Wheels);

// Tab-separated, CR LF after every row, UTF-8.
std::string TableToTsv(const TTextTable& Table);

}  // namespace orvo
