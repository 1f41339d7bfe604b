/*
 * Measures the axle spacing of a recognised train and turns it into text lines and two scales.
 * Each axle's frame is looked up in the motion table to get its travel position, and distances are
 * differences of such positions. InterAxleReport first averages the pairs of the four-axle wagons,
 * stores the scales in the sequence, then adds one line per wagon start. A frame or axle index
 * outside its table throws, so a sequence must match the motion table it is reported with.
 */
#include "recognition/inter_axle_report.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "shell/file_access.h"
#include "shell/rounding.h"
#include "shell/text_file.h"
#include "shell/text_format.h"
#include "speed/frame_statistics.h"

namespace orvo {

namespace {

// The report file it appends to is its own debug file; a larger one is refused unread.
constexpr std::size_t kMaxDebugFileBytes = 64u << 20;

// The travel position of the frame of entry j.
double Position(const TSearch& S, const TKadrInfoArray& KI, int j) {
  // Both lookups are checked because WagonLine asks for axles by fixed offsets from the wagon's
  // start, which can run past the end of a sequence.
  if (j < 0 || j >= S.Count())
    throw std::out_of_range("Inter-axle report: axle index " + std::to_string(j) +
                            " outside the sequence of " + std::to_string(S.Count()) + " axles");
  const int f = S.K[j].kadr;
  if (f < 0 || static_cast<size_t>(f) >= KI.ki.size())
    throw std::out_of_range("Inter-axle report: axle at frame " + std::to_string(f) +
                            " outside the motion table of " + std::to_string(KI.ki.size()) +
                            " frames");
  return KI.ki[f].Delta;
}

// Averages the signed travel between neighbouring entries whose axle numbers IsPair accepts; the
// four-axle test looks at the first entry of a pair. Differences of 47 and 49 give Sum 96, N 2 and
// a mean of 48. The sign follows the travel direction, so InterAxleReport takes the absolute
// value.
template <class TPair>
double MeanPairDistance(const TSearch* Search, const TKadrInfoArray& KI, double& Spread,
                        TPair IsPair) {
  Spread = 0;
  if (!Search) return 0;
  const TSearch& S = *Search;
  int N = 0;
  double Sum = 0, SumSq = 0;
  for (int j = 0; j + 1 < S.Count(); ++j) {
    if (S.K[j].axl_count != 4 || !IsPair(S.K[j].axl, S.K[j + 1].axl)) continue;
    const double c = Position(S, KI, j + 1) - Position(S, KI, j);
    ++N, Sum += c, SumSq += c * c;
  }
  // One pair has no sample deviation, so it counts as no measurement and Spread stays 0.
  if (N <= 1) return 0;
  Spread = SampleStdDev(Sum, SumSq, N);
  return Sum / N;
}

// Splits at LF and drops a CR before it. A final line break adds no empty line, while empty lines
// inside the text are kept.
std::vector<std::string> ReadTextLines(const std::string& FileName) {
  std::string Text, Reason;
  if (!ReadBoundedFile(FileName, kMaxDebugFileBytes, Text, Reason))
    throw std::runtime_error("Inter-axle report: cannot read \"" + PrintableName(FileName) +
                             "\": " + Reason);
  std::vector<std::string> Lines;
  for (std::size_t From = 0; From < Text.size();) {
    std::size_t End = Text.find('\n', From);
    if (End == std::string::npos) End = Text.size();
    std::string Line = Text.substr(From, End - From);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Cp1251ToUtf8(Line));
    From = End + 1;
  }
  return Lines;
}

// The distances of the wagon starting at entry i, in centimetres, as its line shows them.
std::string WagonLine(const TGeneralParameters& P, const TSearch& S, const TKadrInfoArray& KI,
                      int i) {
  // d(j) is the gap from entry j to entry j + 1, so a wagon of N axles needs N - 1 gaps and reads
  // entries up to i + N - 1.
  auto d = [&](int j) {
    return RoundToInt((Position(S, KI, j + 1) - Position(S, KI, j)) * P.General.CmInPixel);
  };
  const TKadr& E = S.K[i];
  const int t = E.wag_type;
  const double e = E.Dmin;
  switch (E.axl_count) {
    case 4:
      if (i < 2)
        return Format("*%d*  %d  *%d* type:%d, error=%.2f", d(i), d(i + 1), d(i + 2), t, e);
      // The leading +..+ value is the gap from the previous entry to this wagon's first axle.
      return Format("+%d+*%d*  %d  *%d* type:%d, error=%.2f", d(i - 1), d(i), d(i + 1), d(i + 2), t,
                    e);
    case 6:
      return Format("*%d*%d*  %d  *%d*%d* type:%d, error=%.2f", d(i), d(i + 1), d(i + 2), d(i + 3),
                    d(i + 4), t, e);
    case 8:
      return Format("*%d*%d*%d*  %d  *%d*%d*%d* type:%d, error=%.2f", d(i), d(i + 1), d(i + 2),
                    d(i + 3), d(i + 4), d(i + 5), d(i + 6), t, e);
    case 12:
      return Format("*%d*%d*%d*%d*%d*%d*%d*%d*%d*%d*%d* type:%d, error=%.2f", d(i), d(i + 1),
                    d(i + 2), d(i + 3), d(i + 4), d(i + 5), d(i + 6), d(i + 7), d(i + 8), d(i + 9),
                    d(i + 10), t, e);
    default:
      return "";
  }
}

}  // namespace

double BogieAxleDistance(const TSearch* Search, const TKadrInfoArray& KI, double& Spread) {
  return MeanPairDistance(Search, KI, Spread,
                          [](int a, int b) { return (a == 1 && b == 2) || (a == 3 && b == 4); });
}

double UnderWagonDistance(const TSearch* Search, const TKadrInfoArray& KI, double& Spread) {
  return MeanPairDistance(Search, KI, Spread, [](int a, int b) { return a == 2 && b == 3; });
}

std::string InterAxleReport(const TGeneralParameters& P, TSearch* Search, const TKadrInfoArray& KI,
                            const std::string& FileName) {
  if (!Search) return "";
  std::vector<std::string> Lines;
  if (!FileName.empty()) Lines = ReadTextLines(FileName);
  double sa = 0, sb = 0;
  const double a = std::fabs(BogieAxleDistance(Search, KI, sa));
  const double b = std::fabs(UnderWagonDistance(Search, KI, sb));
  // Returning here keeps the divisions below away from a near-zero distance and leaves both scales
  // and the file unchanged.
  if (a < 0.1) return "";
  // With a = 48 this scale is 240 / 48 = 5, and the passenger minimum below comes to 94.5 / 5 =
  // 18.9.
  Search->PassCmInPixel = 240 / a;
  Search->GruzCmInPixel = 185 / a;
  Lines.push_back(Format("среднее расстояние между колёсами в тележке:  пиксели=%7.4f", a));
  Lines.push_back(Format("StdDev внутритележечного расстояния: %7.4f", sa));
  Lines.push_back(Format("среднее подвагонное расстояние:  пиксели=%7.4f", b));
  Lines.push_back(Format("StdDev подвагонного расстояния: %7.4f", sb));
  Lines.push_back(Format("min D для пассажирских вагонов=%7.4f", 94.5 / Search->PassCmInPixel));
  Lines.push_back(Format("min D для грузовых вагонов=%7.4f", 94.5 / Search->GruzCmInPixel));
  Lines.push_back("Расстояния в вагонах");
  for (int i = 0; i < Search->Count(); ++i)
    if (Search->K[i].axl == 1) {
      std::string Line = WagonLine(P, *Search, KI, i);
      if (!Line.empty()) Lines.push_back(std::move(Line));
    }
  if (!FileName.empty()) {
    WriteTextLines(FileName, Lines);
    return "";
  }
  std::string Text;
  for (const std::string& Line : Lines) Text += Line + "\r\n";
  return Text;
}

}  // namespace orvo
