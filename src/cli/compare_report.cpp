/*
 * Compares the two channels of a finished pipeline and writes the result as a text table, as JSON
 * or as one tab-separated row. CompareRun does the comparing and fills a TRunComparison; the other
 * public functions format what it holds and compute no new measures. Index 0 is the left channel
 * and 1 the right one throughout. The JSON is put together from string pieces, so the commas and
 * brackets in the format texts must stay balanced by hand.
 */
#include "cli/compare_report.h"

#include "cli/run_report.h"
#include "shell/text_format.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {

namespace {

// The comma goes before every element but the first, so {3, 5} gives "[3,5]" and an empty vector
// "[]".
std::string IntArray(const std::vector<int>& V) {
  std::string Out = "[";
  for (size_t i = 0; i < V.size(); ++i) Out += (i ? "," : "") + std::to_string(V[i]);
  return Out + "]";
}

// Format takes its arguments by position, so a new field needs its place in both the text and the
// list. The strings from JsonNumber live until the whole return expression is done, which keeps
// their c_str() pointers valid inside Format.
std::string PairJson(const TWheelPair& P) {
  return Format("{\"recognised\":%d,\"ideal\":%d,\"IdealColumn\":%s,\"dX\":%s,\"dD\":%d,"
                "\"dDmm\":%s,\"dWheelTemp\":%s,\"dBuksaTemp\":%s,\"dRail\":%d,"
                "\"WagonAgrees\":%s,\"AxleAgrees\":%s}",
                P.Recognised, P.Ideal, JsonNumber(P.IdealColumn).c_str(), JsonNumber(P.dX).c_str(),
                P.dD, JsonNumber(P.dDmm).c_str(), JsonNumber(P.dWheelTemp).c_str(),
                JsonNumber(P.dBuksaTemp).c_str(), P.dRail, P.WagonAgrees ? "true" : "false",
                P.AxleAgrees ? "true" : "false");
}

std::string SummaryJson(const TChannelComparison& C) {
  // The names stay in counted order with their repeats, unlike in ComparisonTable, which groups
  // neighbours.
  std::string Types = "[";
  for (size_t i = 0; i < C.CountedWagonTypes.size(); ++i)
    Types += (i ? "," : "") + JsonString(C.CountedWagonTypes[i]);
  Types += "]";
  return Format(
      "{\"ideal_axles\":%d,\"found_axles\":%d,\"missed_axles\":%d,\"phantom_axles\":%d,"
      "\"wagons_generated\":%d,\"wagons_counted\":%d,\"wagon_types\":%s,\"mean_abs_dD\":%s,"
      "\"max_abs_dD\":%s,\"mean_abs_dWheelTemp\":%s,\"max_abs_dWheelTemp\":%s,"
      "\"mean_abs_dBuksaTemp\":%s,\"max_abs_dBuksaTemp\":%s,\"AverageSpeed\":%s,"
      "\"true_speed\":%s,\"fully_recognised\":%s}",
      C.IdealAxles, C.FoundAxles, C.MissedAxles, C.PhantomAxles, C.WagonsGenerated,
      C.WagonsCounted, Types.c_str(), JsonNumber(C.MeanAbsdD).c_str(),
      JsonNumber(C.MaxAbsdD).c_str(), JsonNumber(C.MeanAbsdWheelTemp).c_str(),
      JsonNumber(C.MaxAbsdWheelTemp).c_str(), JsonNumber(C.MeanAbsdBuksaTemp).c_str(),
      JsonNumber(C.MaxAbsdBuksaTemp).c_str(), JsonNumber(C.AverageSpeed).c_str(),
      JsonNumber(C.TrueSpeed).c_str(), C.FullyRecognised() ? "true" : "false");
}

}  // namespace

TRunComparison CompareRun(const TPipelineController& Controller) {
  TIdWagArray Catalogue;
  bool HaveCatalogue = false;
  try {
    // A catalogue that cannot be read may show as false or as an exception; both lead to the same
    // state.
    HaveCatalogue = ReadWagonCatalogue(Catalogue, WagonCatalogueFileName());
  } catch (const std::exception&) {
    HaveCatalogue = false;  // the comparison still runs, without type names
  }
  // Yields an empty name without a catalogue or for an index outside it, and ComparisonTable
  // prints an empty name as "?". It captures locals by reference, so it must not be kept beyond
  // this call.
  const TWagonTypeName TypeName = [&](int t) -> std::string {
    return HaveCatalogue && IsCatalogueIndex(Catalogue, t) ? CatalogueItem(Catalogue, t).Name
                                                            : std::string();
  };
  TRunComparison R;
  for (int c = 0; c < 2; ++c) R.Channel[c] = CompareChannel(CompareInputOf(Controller, c), TypeName);
  // Works on the two finished channel results, so it has to follow the loop.
  R.ChannelsAgree = ChannelsAgree(R.Channel[0], R.Channel[1]);
  return R;
}

std::string ComparisonTable(const TRunComparison& R) {
  std::string Out = "                      left (L)   right (R)\n";
  // Calls Value once for each channel. Value must return a std::string, since its c_str() is
  // taken; text longer than the column is not cut but pushes the rest to the right.
  auto Row = [&](const char* Name, auto Value) {
    Out += Format("%-20s %10s  %10s\n", Name, Value(R.Channel[0]).c_str(), Value(R.Channel[1]).c_str());
  };
  auto Int = [](int v) { return std::to_string(v); };
  Row("ideal axles", [&](const TChannelComparison& C) { return Int(C.IdealAxles); });
  Row("found axles", [&](const TChannelComparison& C) { return Int(C.FoundAxles); });
  Row("missed axles", [&](const TChannelComparison& C) { return Int(C.MissedAxles); });
  Row("phantom axles", [&](const TChannelComparison& C) { return Int(C.PhantomAxles); });
  Row("wagons gen/counted", [&](const TChannelComparison& C) {
    return Int(C.WagonsGenerated) + "/" + Int(C.WagonsCounted);
  });
  Row("mean/max |dD| px", [&](const TChannelComparison& C) {
    return Format("%.2f/%.0f", C.MeanAbsdD, C.MaxAbsdD);
  });
  Row("mean |dT wheel|", [&](const TChannelComparison& C) { return FormatF(C.MeanAbsdWheelTemp); });
  Row("mean |dT box|", [&](const TChannelComparison& C) { return FormatF(C.MeanAbsdBuksaTemp); });
  Row("speed meas/true", [&](const TChannelComparison& C) {
    return Format("%.2f/%.0f", C.AverageSpeed, C.TrueSpeed);
  });
  Row("fully recognised", [&](const TChannelComparison& C) {
    return std::string(C.FullyRecognised() ? "yes" : "no");
  });
  Out += std::string("left and right agree: ") + (R.ChannelsAgree ? "yes" : "no") + "\n";
  for (int c = 0; c < 2; ++c) {
    // Runs of the same type are written once with their count: "Gondola 4-axle x7".
    const std::vector<std::string>& Names = R.Channel[c].CountedWagonTypes;
    std::string Types;
    // i is the first name of a run and j the first one past it. The names A, A, empty, B give "A
    // x2, ?, B", while A, B, A stays "A, B, A" because only neighbours are joined.
    for (size_t i = 0; i < Names.size();) {
      size_t j = i;
      while (j < Names.size() && Names[j] == Names[i]) ++j;
      Types += (Types.empty() ? "" : ", ") + (Names[i].empty() ? "?" : Names[i]) +
               (j - i > 1 ? Format(" x%zu", j - i) : "");
      i = j;
    }
    // A channel without counted wagons gets no line at all.
    if (!Types.empty()) Out += Format("wagon types %c: %s\n", c == 0 ? 'L' : 'R', Types.c_str());
  }
  return Out;
}

std::string ComparisonJson(const TRunComparison& R) {
  std::string Out = "{\"channels\":[";
  for (int c = 0; c < 2; ++c) {
    const TChannelComparison& C = R.Channel[c];
    std::string Pairs = "[";
    for (size_t i = 0; i < C.Pairs.size(); ++i) Pairs += (i ? "," : "") + PairJson(C.Pairs[i]);
    Pairs += "]";
    // Phantoms and misses are plain number arrays beside the pairs; the totals for the channel sit
    // in its summary.
    Out += (c ? "," : "") + Format("{\"pairs\":%s,\"phantoms\":%s,\"misses\":%s,\"summary\":%s}",
                                   Pairs.c_str(), IntArray(C.Phantoms).c_str(),
                                   IntArray(C.Misses).c_str(), SummaryJson(C).c_str());
  }
  return Out + "],\"channels_agree\":" + (R.ChannelsAgree ? "true" : "false") + "}";
}

// Fourteen column names, which must match the fields of SweepRow in number and order. Neither
// function adds a line break.
std::string SweepHeader() {
  return "speed\twagons\tseed\trecognised_L\trecognised_R\tmissed_L\tmissed_R\tphantom_L\t"
         "phantom_R\twagons_counted_L\twagons_counted_R\tmean_abs_dD_L\tmean_abs_dD_R\tseconds";
}

std::string SweepRow(int Speed, int Wagons, uint32_t Seed, const TRunComparison& R,
                     double Seconds) {
  const TChannelComparison& L = R.Channel[0];
  const TChannelComparison& Rt = R.Channel[1];
  // Each measure is written left then right, as the _L and _R names of the header say. The seed is
  // unsigned and needs %u, as %d would show large seeds as negative.
  return Format("%d\t%d\t%u\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%.2f\t%.2f\t%.2f", Speed, Wagons, Seed,
                L.FullyRecognised() ? "yes" : "no", Rt.FullyRecognised() ? "yes" : "no",
                L.MissedAxles, Rt.MissedAxles, L.PhantomAxles, Rt.PhantomAxles, L.WagonsCounted,
                Rt.WagonsCounted, L.MeanAbsdD, Rt.MeanAbsdD, Seconds);
}

}  // namespace orvo
