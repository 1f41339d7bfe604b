/*
 * Compares both channels' recognised wheels with the ideal ones and puts the result into a printed
 * table, a JSON document and a tab-separated sweep row. CompareChannels builds the TRunComparison,
 * and the printing functions only read it. Index 0 is the left channel and 1 the right. A figure
 * that was not measured, or a count from a recognition that did not run, passes through the
 * Measured helpers so that it is not mistaken for zero. The sweep row is positional: SweepHeader,
 * SweepRow and ExternalCells must change together.
 */
#include "pipeline/compare_report.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "emulator/virtual_train.h"
#include "pipeline/run_report.h"
#include "shell/text_format.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {

namespace {

// A printed table of named rows: each value column right-aligned to its widest cell (at least
// MinWidth), so that "not measured" or a long speed pair never pushes a row out of line.
class TPrintedTable {
 public:
  TPrintedTable(std::vector<std::string> Header, size_t MinWidth, std::string Gap)
      : FHeader(std::move(Header)), FMinWidth(MinWidth), FGap(std::move(Gap)) {}
  void Add(const char* Name, std::vector<std::string> Cells) {
    FRows.push_back({Name, std::move(Cells)});
  }
  std::string Text() const {
    std::vector<size_t> Width(FHeader.size(), FMinWidth);
    for (size_t i = 0; i < FHeader.size(); ++i) Width[i] = std::max(Width[i], FHeader[i].size());
    // The widths need all rows, so nothing is laid out before this pass is done. Cells beyond the
    // header's columns are ignored, here and in Line.
    for (const auto& [Name, Cells] : FRows)
      for (size_t i = 0; i < Cells.size() && i < Width.size(); ++i)
        Width[i] = std::max(Width[i], Cells[i].size());
    std::string Out = Line("", FHeader, Width);
    for (const auto& [Name, Cells] : FRows) Out += Line(Name, Cells, Width);
    return Out;
  }

 private:
  std::string Line(const std::string& Name, const std::vector<std::string>& Cells,
                   const std::vector<size_t>& Width) const {
    // The name is padded to 20 characters but not cut: a longer one would push its row's cells to
    // the right.
    std::string Out = Format("%-20s ", Name.c_str());
    for (size_t i = 0; i < Cells.size() && i < Width.size(); ++i) {
      if (i > 0) Out += FGap;
      // Pads on the left: "yes" in a column of 11 gets 8 spaces. The min keeps the unsigned
      // subtraction from wrapping should a cell be wider than its column.
      Out += std::string(Width[i] - std::min(Width[i], Cells[i].size()), ' ') + Cells[i];
    }
    return Out + "\n";
  }
  std::vector<std::string> FHeader;
  size_t FMinWidth;
  std::string FGap;
  std::vector<std::pair<std::string, std::vector<std::string>>> FRows;
};

TJson PairJson(const TWheelPair& P) {
  // Drops a difference when the pair has no measurement, so that a leftover number is not written
  // as a result.
  const auto Measured = [&](double Value) { return MeasuredJson(MeasuredIf(P.Measured, Value)); };
  TJson Out = TJson::object();
  Out["recognised"] = P.Recognised;
  Out["ideal"] = P.Ideal;
  Out["IdealWidth"] = P.IdealWidth;
  Out["IdealHeight"] = P.IdealHeight;
  Out["dDWidth"] = Measured(P.dDWidth);
  Out["dDHeight"] = Measured(P.dDHeight);
  // Written only for a pair flagged Precise that got its figures in another way, so a missing
  // member does not by itself say which method was used.
  if (P.Precise && P.MeasuredBy != mbPrecise) Out["measured"] = MeasuredByName(P.MeasuredBy);
  Out["IdealColumn"] = JsonNumber(P.IdealColumn);
  Out["dX"] = JsonNumber(P.dX);
  Out["dD"] = Measured(P.dD);
  Out["dDmm"] = Measured(P.dDmm);
  Out["dWheelTemp"] = Measured(P.dWheelTemp);
  Out["dBuksaTemp"] = Measured(P.dBuksaTemp);
  Out["dRail"] = Measured(P.dRail);
  Out["WagonAgrees"] = P.WagonAgrees;
  Out["AxleAgrees"] = P.AxleAgrees;
  return Out;
}

// The diameter against the painted box and the temperatures against their targets.
void AddMeasurementJson(TJson& Out, const TChannelComparison& C) {
  Out["mean_dD_width"] = MeasuredJson(C.MeandDWidth);
  Out["mean_abs_dD_width"] = MeasuredJson(C.MeanAbsdDWidth);
  Out["max_abs_dD_width"] = MeasuredJson(C.MaxAbsdDWidth);
  Out["max_abs_dD_height"] = MeasuredJson(C.MaxAbsdDHeight);
  Out["diameter_within_target"] = MeasuredJson(C.DiameterWithinTarget);
  Out["mean_dWheelTemp"] = MeasuredJson(C.MeandWheelTemp);
  Out["wheel_temp_within_target"] = MeasuredJson(C.WheelTempWithinTarget);
  Out["mean_dBuksaTemp"] = MeasuredJson(C.MeandBuksaTemp);
  Out["box_temp_within_target"] = MeasuredJson(C.BuksaTempWithinTarget);
  // Plain counts, unlike the figures above: they are written as numbers even when nothing was
  // measured.
  Out["measured_fallback"] = C.MeasuredFallback;
  Out["measured_failed"] = C.MeasuredFailed;
}

TJson SummaryJson(const TChannelComparison& C) {
  // The recognition's counts are null when it did not come to a result.
  const auto Counted = [&](const auto& Value) {
    // Both branches are made TJson, since the two sides of ?: need one type; the parameter is
    // generic because a list of type names passes through here as well as counts.
    return C.RecognitionRan ? TJson(Value) : TJson(nullptr);
  };
  TJson Out = TJson::object();
  Out["ideal_axles"] = C.IdealAxles;
  Out["found_axles"] = Counted(C.FoundAxles);
  Out["missed_axles"] = Counted(C.MissedAxles);
  Out["phantom_axles"] = Counted(C.PhantomAxles);
  Out["wagons_generated"] = C.WagonsGenerated;
  Out["wagons_counted"] = Counted(C.WagonsCounted);
  Out["wagon_types"] = Counted(C.CountedWagonTypes);
  Out["mean_abs_dD"] = MeasuredJson(C.MeanAbsdD);
  Out["max_abs_dD"] = MeasuredJson(C.MaxAbsdD);
  Out["mean_abs_dWheelTemp"] = MeasuredJson(C.MeanAbsdWheelTemp);
  Out["max_abs_dWheelTemp"] = MeasuredJson(C.MaxAbsdWheelTemp);
  Out["mean_abs_dBuksaTemp"] = MeasuredJson(C.MeanAbsdBuksaTemp);
  Out["max_abs_dBuksaTemp"] = MeasuredJson(C.MaxAbsdBuksaTemp);
  Out["AverageSpeed"] = MeasuredJson(C.AverageSpeed);
  Out["true_speed"] = JsonNumber(C.TrueSpeed);
  Out["fully_recognised"] = C.FullyRecognised();
  Out["pair_numbers_agree"] = C.PairNumbersAgree();
  Out["wagon_types_agree"] = C.WagonTypesAgree();
  AddMeasurementJson(Out, C);
  return Out;
}

}  // namespace

// Finds the catalogue entry that fits the virtual wagon, or gives -1 when none does.
int GeneratedWagonType(const TIdWagArray& Catalogue) {
  // The virtual wagon's inner gaps in millimetres: bogie base, bogie spacing, bogie base.
  const double Gaps[3] = {kBogieBase * kMillimetresPerPixel, kBogieSpacing * kMillimetresPerPixel,
                          kBogieBase * kMillimetresPerPixel};
  const double Tolerance = kMillimetresPerPixel / 2;  // half a pixel a gap
  int Best = -1;
  double BestError = 0;
  for (int j = 0; j < CatalogueCount(Catalogue); ++j) {
    const TIdWag& W = CatalogueItem(Catalogue, j);
    // Only entries with four axles have the three inner gaps compared below; they stand in
    // Delta[1] to Delta[3], and Delta[0] is not looked at.
    if (W.Count != 4) continue;
    double Error = 0, Largest = 0;
    for (int k = 0; k < 3; ++k) {
      const double E = std::fabs(W.Delta[k + 1] - Gaps[k]);
      Error += E;
      Largest = std::max(Largest, E);
    }
    // Each gap must lie within the tolerance, and the smallest sum decides among those that pass.
    // With a tolerance of 5, errors of 1, 4, 1 beat 4, 4, 4 (6 against 12), while 0, 6, 0 is out
    // although its sum is also 6. On equal sums the earlier entry stays.
    if (Largest <= Tolerance && (Best < 0 || Error < BestError)) Best = j, BestError = Error;
  }
  return Best;
}

TWagonTypes WagonTypesOfCatalogue() {
  // Shared, because the Name closure returned below holds the catalogue and goes on using it after
  // this function has ended.
  auto Catalogue = std::make_shared<TIdWagArray>();
  bool HaveCatalogue = false;
  try {
    HaveCatalogue = ReadWagonCatalogue(*Catalogue, WagonCatalogueFileName());
  } catch (const std::exception&) {
    HaveCatalogue = false;  // the comparison still runs, without type names
  }
  TWagonTypes Types;
  if (!HaveCatalogue) {
    // Name is set even without a catalogue, because CompareChannels passes it on in either case
    // and calling an empty std::function throws.
    Types.Name = [](int) { return std::string(); };
    return Types;
  }
  Types.Name = [Catalogue](int t) -> std::string {
    // An index outside the catalogue gets an empty name instead of a read past the end.
    return IsCatalogueIndex(*Catalogue, t) ? CatalogueItem(*Catalogue, t).Name : std::string();
  };
  Types.Generated = GeneratedWagonType(*Catalogue);
  return Types;
}

TRunComparison CompareChannels(const std::function<TCompareInput(int c, bool Precise)>& InputOf,
                               bool HavePrecise) {
  // Read once, so that all two or four channel comparisons use the same catalogue.
  const TWagonTypes Types = WagonTypesOfCatalogue();
  TRunComparison R;
  for (int c = 0; c < 2; ++c) {
    TCompareInput In = InputOf(c, false);
    // Set after InputOf, so it replaces whatever the caller put there.
    In.GeneratedWagonType = Types.Generated;
    R.Channel[c] = CompareChannel(In, Types.Name);
  }
  // Both verdicts come from the Channel results; the precise ones added below do not change them.
  R.ChannelsAgree = ChannelsAgree(R.Channel[0], R.Channel[1]);
  R.NothingRecognised = NothingRecognised(R.Channel[0], R.Channel[1]);
  R.HavePrecise = HavePrecise;
  if (R.HavePrecise)
    for (int c = 0; c < 2; ++c) {
      TCompareInput In = InputOf(c, true);
      In.GeneratedWagonType = Types.Generated;
      R.Precise[c] = CompareChannel(In, Types.Name);
    }
  return R;
}

TRunComparison CompareRun(const TPipelineController& Controller, TCircleMethod Method) {
  // With cmBoth, Channel holds the faithful results and Precise the precise ones. With cmPrecise
  // the precise results go into Channel itself, and Precise stays unfilled because HavePrecise is
  // false.
  return CompareChannels(
      [&](int c, bool Precise) {
        return CompareInputOf(Controller, c, Precise || Method == cmPrecise);
      },
      Method == cmBoth);
}

// "not fully recognised L: 2 ideal axles missed; wagon types: …", a line for each channel that
// is not fully recognised.
static std::string ReasonLines(const TRunComparison& R, const char* Who = "") {
  std::string Out;
  for (int c = 0; c < 2; ++c)
    if (const std::string Line = R.Channel[c].ReasonsText(); !Line.empty())
      Out += Format("not fully recognised %s%c: ", Who, c == 0 ? 'L' : 'R') + Line + "\n";
  return Out;
}

// Both methods on the same wheels: per channel the ring search's column beside the precise one.
std::string MethodsTable(const TRunComparison& R) {
  // The header's order is repeated in Row's list of values; change both together. The Precise
  // columns mean something only when HavePrecise is set, which ComparisonTable checks before
  // calling.
  TPrintedTable Table({"L faithful", "L precise", "R faithful", "R precise"}, 11, " ");
  auto Row = [&](const char* Name, auto Value) {
    Table.Add(Name,
              {Value(R.Channel[0]), Value(R.Precise[0]), Value(R.Channel[1]), Value(R.Precise[1])});
  };
  // A share of the pairs, or "not measured".
  auto Share = [](const TMeasured& Count, const TChannelComparison& C) {
    // The divisor is all of the channel's pairs, measured or not: 7 of 8 gives "87.5%".
    return Count ? Format("%.1f%%", 100.0 * *Count / double(C.Pairs.size()))
                 : std::string(kNotMeasuredText);
  };
  // "mean/largest", or "not measured".
  auto Pair = [](const TMeasured& Mean, const TMeasured& Max) {
    // Both figures are needed, so a cell is never half a number and half "not measured".
    return Mean && Max ? MeasuredText(Mean) + "/" + MeasuredText(Max)
                       : std::string(kNotMeasuredText);
  };
  // Shows MeandDWidth, not the MeanAbsdDWidth that the JSON also carries, so this mean and the
  // JSON's "mean_abs_dD_width" are different figures.
  Row("dD width mean/max",
      [&](const TChannelComparison& C) { return Pair(C.MeandDWidth, C.MaxAbsdDWidth); });
  Row("dD height max", [](const TChannelComparison& C) { return MeasuredText(C.MaxAbsdDHeight); });
  Row("dD within 0.3 px",
      [&](const TChannelComparison& C) { return Share(C.DiameterWithinTarget, C); });
  Row("dT wheel mean/max",
      [&](const TChannelComparison& C) { return Pair(C.MeandWheelTemp, C.MaxAbsdWheelTemp); });
  Row("dT wheel within 0.5",
      [&](const TChannelComparison& C) { return Share(C.WheelTempWithinTarget, C); });
  Row("dT box mean/max",
      [&](const TChannelComparison& C) { return Pair(C.MeandBuksaTemp, C.MaxAbsdBuksaTemp); });
  Row("dT box within 0.5",
      [&](const TChannelComparison& C) { return Share(C.BuksaTempWithinTarget, C); });
  Row("fallback/failed", [](const TChannelComparison& C) {
    return Format("%d/%d", C.MeasuredFallback, C.MeasuredFailed);
  });
  return Table.Text();
}

// "Tank wagon 4-axle x7, Gondola 4-axle": the counted wagons' types, runs of one type written
// once with their count.
static std::string TypeRuns(const std::vector<std::string>& Names) {
  std::string Types;
  // Only neighbours are merged: A, A, B gives "A x2, B", but A, B, A stays three entries, which
  // keeps the order of the wagons visible. An empty name prints as "?". The inner loop always
  // passes at least i itself, so i = j moves on.
  for (size_t i = 0; i < Names.size();) {
    size_t j = i;
    while (j < Names.size() && Names[j] == Names[i]) ++j;
    Types += (Types.empty() ? "" : ", ") + (Names[i].empty() ? "?" : Names[i]) +
             (j - i > 1 ? Format(" x%zu", j - i) : "");
    i = j;
  }
  return Types;
}

// "left and right agree: yes", or that neither channel recognised anything.
static std::string AgreeLine(const TRunComparison& R, const char* Who) {
  // NothingRecognised is asked first and hides the verdict of ChannelsAgree, so two empty channels
  // are not printed as agreeing or differing.
  return R.NothingRecognised
             ? Format("%sleft and right: nothing recognised on either channel\n", Who)
             : Format("%sleft and right agree: %s\n", Who, R.ChannelsAgree ? "yes" : "no");
}

TMeasureRows ComparisonRows(const TRunComparison& R, const TRunComparison* External) {
  TMeasureRows Out;
  Out.Header = {"left (L)", "right (R)"};
  // Pointers into R and External, used only during this call; their order must match the header's.
  std::vector<const TChannelComparison*> Columns = {&R.Channel[0], &R.Channel[1]};
  if (External) {
    Out.Header.insert(Out.Header.end(), {"ext. L", "ext. R"});
    Columns.insert(Columns.end(), {&External->Channel[0], &External->Channel[1]});
  }
  // Adds a row with one cell per column, so the external columns fill themselves without a line of
  // their own.
  auto Row = [&](const char* Name, auto Value) {
    std::vector<std::string> Cells;
    for (const TChannelComparison* C : Columns) Cells.push_back(Value(*C));
    Out.Rows.emplace_back(Name, std::move(Cells));
  };
  auto Int = [](int v) { return std::to_string(v); };
  Row("ideal axles", [&](const TChannelComparison& C) { return Int(C.IdealAxles); });
  const auto Counted = [](const TChannelComparison& C, int Count) {
    // Recognition turns the count into a measured value that can also be absent; the 0 asks for no
    // decimals.
    return MeasuredText(C.Recognition(Count), 0);
  };
  Row("found axles", [&](const TChannelComparison& C) { return Counted(C, C.FoundAxles); });
  Row("missed axles", [&](const TChannelComparison& C) { return Counted(C, C.MissedAxles); });
  Row("phantom axles", [&](const TChannelComparison& C) { return Counted(C, C.PhantomAxles); });
  Row("wagons gen/counted", [&](const TChannelComparison& C) {
    return Int(C.WagonsGenerated) + "/" + Counted(C, C.WagonsCounted);
  });
  Row("mean/max |dD| px", [&](const TChannelComparison& C) {
    // The mean keeps the default decimals and the largest is printed without any.
    return C.MeanAbsdD && C.MaxAbsdD ? MeasuredText(C.MeanAbsdD) + "/" + MeasuredText(C.MaxAbsdD, 0)
                                     : std::string(kNotMeasuredText);
  });
  Row("mean |dT wheel|",
      [&](const TChannelComparison& C) { return MeasuredText(C.MeanAbsdWheelTemp); });
  Row("mean |dT box|",
      [&](const TChannelComparison& C) { return MeasuredText(C.MeanAbsdBuksaTemp); });
  Row("speed meas/true", [&](const TChannelComparison& C) {
    // Only the measured speed can be missing; the true one is printed in any case.
    return MeasuredText(C.AverageSpeed) + "/" + Format("%.2f", C.TrueSpeed);
  });
  Row("fully recognised",
      [&](const TChannelComparison& C) { return std::string(C.FullyRecognised() ? "yes" : "no"); });
  return Out;
}

std::string ComparisonTable(const TRunComparison& R, const TRunComparison* External) {
  const TMeasureRows Rows = ComparisonRows(R, External);
  TPrintedTable Table(Rows.Header, 10, "  ");
  for (const auto& [Name, Cells] : Rows.Rows) Table.Add(Name.c_str(), Cells);
  std::string Out = Table.Text();
  Out += AgreeLine(R, "");
  if (External) Out += AgreeLine(*External, "external ");
  // Only this program's own comparison gets the table of methods; the Precise part of External is
  // not printed.
  if (R.HavePrecise) Out += MethodsTable(R);
  for (int c = 0; c < 2; ++c)
    if (const std::string Types = TypeRuns(R.Channel[c].CountedWagonTypes); !Types.empty())
      Out += Format("wagon types %c: %s\n", c == 0 ? 'L' : 'R', Types.c_str());
  if (External)
    for (int c = 0; c < 2; ++c)
      if (const std::string Types = TypeRuns(External->Channel[c].CountedWagonTypes);
          !Types.empty())
        Out += Format("external wagon types %c: %s\n", c == 0 ? 'L' : 'R', Types.c_str());
  Out += ReasonLines(R);
  if (External) Out += ReasonLines(*External, "external ");
  return Out;
}

// {"channels":[..]} of one method's comparison.
static TJson ChannelsJson(const std::array<TChannelComparison, 2>& Channel) {
  // Takes the bare pair of channels instead of the TRunComparison, so that Channel and Precise are
  // written in the same shape.
  TJson Channels = TJson::array();
  for (const TChannelComparison& C : Channel) {
    TJson Pairs = TJson::array();
    for (const TWheelPair& P : C.Pairs) Pairs.push_back(PairJson(P));
    TJson Out = TJson::object();
    Out["pairs"] = std::move(Pairs);
    Out["phantoms"] = C.Phantoms;
    Out["misses"] = C.Misses;
    Out["summary"] = SummaryJson(C);
    Out["reasons"] = C.Reasons();
    Channels.push_back(std::move(Out));
  }
  TJson Out = TJson::object();
  Out["channels"] = std::move(Channels);
  return Out;
}

TJson ComparisonJson(const TRunComparison& R) {
  TJson Out = ChannelsJson(R.Channel);
  Out["channels_agree"] = R.ChannelsAgree;
  Out["nothing_recognised"] = R.NothingRecognised;
  // Present only when both methods were compared; it nests a second "channels" list of the same
  // form.
  if (R.HavePrecise) Out["precise"] = ChannelsJson(R.Precise);
  return Out;
}

std::string AlarmScaleCell(double Scale) {
  // %g drops trailing zeros: 1.0 is written as "1" and 0.25 as "0.25".
  return Format("%g", Scale);
}

// The column order that the rows must follow: 30 columns written by SweepRow itself, then the 21
// "ext_" ones from ExternalCells. Nothing compares the two at run time, so a column added here
// without its cell shifts all that come after it.
std::string SweepHeader() {
  return "speed\twagons\tseed\trecognised_L\trecognised_R\tmissed_L\tmissed_R\tphantom_L\t"
         "phantom_R\twagons_counted_L\twagons_counted_R\tmean_abs_dD_L\tmean_abs_dD_R\t"
         "noise\tblur\tsmear\tfault_delta\tmean_abs_dT_wheel_L\tmean_abs_dT_wheel_R\t"
         "mean_abs_dT_box_L\tmean_abs_dT_box_R\tfaults\tdetected\tmissed\tfalse_alarms\t"
         "seconds\tstatus\treason\tnot_judged\talarm_scale\t"
         "ext_recognised_L\text_recognised_R\text_missed_L\text_missed_R\text_phantom_L\t"
         "ext_phantom_R\text_wagons_counted_L\text_wagons_counted_R\text_mean_abs_dD_L\t"
         "ext_mean_abs_dD_R\text_mean_abs_dT_wheel_L\text_mean_abs_dT_wheel_R\t"
         "ext_mean_abs_dT_box_L\text_mean_abs_dT_box_R\text_detected\text_missed\t"
         "ext_false_alarms\text_not_judged\text_reason\text_seconds\text_status";
}

// Gives a column's place, counted from 0, by walking the header's tabs.
size_t SweepColumn(const std::string& Name) {
  const std::string H = SweepHeader();
  size_t Index = 0, Pos = 0;
  while (true) {
    const size_t Tab = H.find('\t', Pos);
    // Compares the whole cell, not its beginning: "missed" passes over "missed_L" at 5 and is
    // found at 23. In the last cell there is no further tab, and npos makes the comparison run to
    // the end.
    if (H.compare(Pos, Tab == std::string::npos ? std::string::npos : Tab - Pos, Name) == 0)
      return Index;
    // Tested after the comparison, or the last column could never be found.
    if (Tab == std::string::npos) throw std::logic_error("no sweep column \"" + Name + "\"");
    Pos = Tab + 1, ++Index;
  }
}

// Takes only each channel's first reason, to keep the cell short. Equal ones are written once, as
// "L, R: x"; different ones as "L: x; R: y", and a channel without a reason is left out.
std::string SweepReason(const TRunComparison& R) {
  std::string First[2];
  for (int c = 0; c < 2; ++c)
    if (const std::vector<std::string> Reasons = R.Channel[c].Reasons(); !Reasons.empty())
      First[c] = Reasons.front();
  std::string Text;
  if (!First[0].empty() && First[0] == First[1])
    Text = "L, R: " + First[0];
  else
    for (int c = 0; c < 2; ++c)
      if (!First[c].empty())
        Text += (Text.empty() ? "" : "; ") + std::string(c == 0 ? "L: " : "R: ") + First[c];
  // A tab or line break inside a reason would split the cell or the row.
  for (char& Ch : Text)
    if (Ch == '\t' || Ch == '\r' || Ch == '\n') Ch = ' ';
  // A dash instead of nothing, so the cell is not empty.
  return Text.empty() ? "-" : Text;
}

// The external algorithm's cells of a sweep row, each after a tab.
static std::string ExternalCells(const TSweepExtras& X) {
  std::string Out;
  // The tab goes before the text, because SweepRow's own part ends without one.
  const auto Cell = [&](const std::string& Text) { Out += "\t" + Text; };
  // May be null; the cells are then still written, mostly as "-", so that each row has the same
  // number of columns.
  const TRunComparison* E = X.External;
  // Writes the left cell, then the right one, as the header's _L and _R pairs expect; Error does
  // the same for the figures.
  const auto Counted = [&](auto Count) {
    for (int c = 0; c < 2; ++c)
      Cell(E ? MeasuredCell(E->Channel[c].Recognition(Count(E->Channel[c])), 0) : "-");
  };
  const auto Error = [&](auto Figure) {
    for (int c = 0; c < 2; ++c) Cell(E ? MeasuredCell(Figure(E->Channel[c])) : "-");
  };
  for (int c = 0; c < 2; ++c) Cell(E ? (E->Channel[c].FullyRecognised() ? "yes" : "no") : "-");
  Counted([](const TChannelComparison& C) { return C.MissedAxles; });
  Counted([](const TChannelComparison& C) { return C.PhantomAxles; });
  Counted([](const TChannelComparison& C) { return C.WagonsCounted; });
  Error([](const TChannelComparison& C) { return C.MeanAbsdD; });
  Error([](const TChannelComparison& C) { return C.MeanAbsdWheelTemp; });
  Error([](const TChannelComparison& C) { return C.MeanAbsdBuksaTemp; });
  // Needs both a comparison and raised alarms; otherwise a 0 would read as a count that was really
  // made.
  for (const int Count : {X.ExtDetected, X.ExtMissed, X.ExtFalseAlarms, X.ExtNotJudged})
    Cell(E && X.ExternalAlarmsRaised ? std::to_string(Count) : std::string("-"));
  Cell(E ? SweepReason(*E) : "-");
  // Seconds and status do not depend on E, so a row whose external comparison is absent can still
  // tell how that went.
  Cell(MeasuredCell(X.ExternalSeconds));
  Cell(X.ExternalStatus);
  return Out;
}

// Builds one row without a line break at its end. Status and FaultDelta go in as they are, so a
// tab in either would shift the columns after it.
std::string SweepRow(int Speed, int Wagons, uint32_t Seed, const TRunComparison& R, double Seconds,
                     const std::string& Status, const TSweepExtras& X) {
  const TChannelComparison& L = R.Channel[0];
  const TChannelComparison& Rt = R.Channel[1];
  // Without raised alarms all five counts become "-", the number of faults included.
  auto Count = [&](int Value) { return X.AlarmsRaised ? std::to_string(Value) : std::string("-"); };
  // Brings its own tab at the end, unlike MeasuredCell and Count, whose tabs are added by hand
  // below.
  const auto Counted = [](const TChannelComparison& C, int Value) {
    return MeasuredCell(C.Recognition(Value), 0) + "\t";
  };
  // The cells follow SweepHeader from left to right. The reason, "not_judged" and the alarm scale
  // come after the status, apart from the counts they belong with, so keep to the header's order
  // and not to the subject.
  return Format("%d\t%d\t%u\t%s\t%s\t", Speed, Wagons, Seed, L.FullyRecognised() ? "yes" : "no",
                Rt.FullyRecognised() ? "yes" : "no") +
         Counted(L, L.MissedAxles) + Counted(Rt, Rt.MissedAxles) + Counted(L, L.PhantomAxles) +
         Counted(Rt, Rt.PhantomAxles) + Counted(L, L.WagonsCounted) +
         Counted(Rt, Rt.WagonsCounted) + MeasuredCell(L.MeanAbsdD) + "\t" +
         MeasuredCell(Rt.MeanAbsdD) + "\t" + Format("%g\t%g\t%g\t", X.Noise, X.Blur, X.Smear) +
         X.FaultDelta + "\t" + MeasuredCell(L.MeanAbsdWheelTemp) + "\t" +
         MeasuredCell(Rt.MeanAbsdWheelTemp) + "\t" + MeasuredCell(L.MeanAbsdBuksaTemp) + "\t" +
         MeasuredCell(Rt.MeanAbsdBuksaTemp) + "\t" + Count(X.Faults) + "\t" + Count(X.Detected) +
         "\t" + Count(X.Missed) + "\t" + Count(X.FalseAlarms) + "\t" +
         Format("%.2f\t%s", Seconds, Status.c_str()) + "\t" + SweepReason(R) + "\t" +
         Count(X.NotJudged) + "\t" + AlarmScaleCell(X.AlarmScale) + ExternalCells(X);
}

}  // namespace orvo
