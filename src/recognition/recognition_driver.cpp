#include "recognition/recognition_driver.h"

#include <cmath>
#include <memory>
#include <stdexcept>

#include "recognition/general_parameters.h"
#include "recognition/inter_axle_report.h"
#include "recognition/matching.h"
#include "recognition/motion_table.h"
#include "shell/rounding.h"
#include "shell/text_file.h"
#include "shell/working_folders.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {

namespace {

void CheckGrid(int L, int R, int Scount) {
  if (L < 0 || L > R || R >= kFrameWidth)
    throw std::out_of_range("Signal grid: columns " + std::to_string(L) + ".." + std::to_string(R) +
                            " are not a span of the frame's columns");
  if (Scount < 0 || Scount >= kBandRows)
    throw std::out_of_range("Signal grid: rows 0.." + std::to_string(Scount) +
                            " exceed the wheel band of " + std::to_string(kBandRows) + " rows");
}

// The debug files of a run: the signal dump and the axle table.
void WriteDebugFiles(const TGeneralParameters& P, const TCache& Cache, TSearch* Search,
                     const TIdWagArray& Ideal) {
  const std::string& Video = P.AVIFileName;
  std::vector<std::string> G;
  WriteCacheGrid(Cache, G, P.General.left, P.General.right, P.General.scount);
  WriteTextLines(
      PrnFileName(Video, P.General.scount, P.General.stroka, P.General.left, P.General.right), G);
  // Without any evaluated detection there is no axle table to write.
  if (Search) Search->SaveKToTxtFile(KFileName(Video), Ideal);
}

}  // namespace

uint8_t RecognizeTrain(PTaskResults Task, const std::string& BasePath, bool Debug, bool Logging,
                       std::stop_token Stop) {
  if (!Task) throw std::invalid_argument("Recognition: no task record");
  Task->MaximumSpeed = 0;
  Task->Recognition.reset();
  auto P = std::make_unique<TGeneralParameters>();
  TAllKadrs AllKadrs;
  std::vector<std::string> LogList;
  InitGeneralParameters(static_cast<uint8_t>(Task->RailLine), static_cast<int16_t>(Task->Diameter),
                        *P);
  P->TrainNumber = Task->TrainNumber;
  P->AVIFileName = Task->Video ? Task->Video->FileName : std::string();
  P->Channel = Task->ChannelNum;
  P->General.fulldebug = Debug;
  P->General.logging = Logging;

  auto Ideal = std::make_unique<TIdWagArray>();
  ReadCatalogueForCounting(*Ideal, WagonCatalogueFileName());
  TKadrInfoArray KI;
  BuildKadrInfo(*Task, KI);
  // The matching reads the wheel bands where they lie in the video, which nothing changes while
  // recognition runs; the signal dump of a debugging run reads them from a cache.
  TCache Cache;
  TFrameBands Bands;
  if (Debug)
    BuildFrameCache(*Task, Cache);
  else
    Bands = VideoBands(*Task);

  const double s = 0 - Task->AverageSpeed;
  P->General.Direction = s < 0 ? 1 : -1;
  std::unique_ptr<TSearch> Search;
  TEnterAndResultParameters Chosen;
  const bool ok = MatchTrain(*P, Cache, Task->FramesCount, s, KI, AllKadrs, Search, LogList, *Ideal,
                             std::move(Stop), &Chosen, Debug ? nullptr : &Bands);
  // A sequence in which no wagon was counted (a single axle, say: no red interval is left to
  // refine, so the refinement reports success) is not an accepted train.
  const bool Accepted = ok && Search && Search->WagCount() > 0;
  uint8_t Result = kRecognizeRejected;
  if (Accepted) {
    WriteWheels(*Search, *Task);
    Result = kRecognizeAccepted;
  }
  Task->MaximumSpeed = std::fabs(MaxTrainSpeed(KI, Search.get()) * P->General.CmInPixel);
  if (Debug) WriteDebugFiles(*P, Cache, Search.get(), *Ideal);
  Cache.clear();
  AllKadrs.clear();
  P->Methods.clear();
  if (P->General.logging) {
    LogList.push_back(InterAxleReport(*P, Search.get(), KI, ""));
    WriteTextLines(RecognitionLogFileName(P->AVIFileName), LogList);
  }
  TRecognitionOutcome Outcome;
  Outcome.Result = Result;
  Outcome.Lines = Chosen.CurrSCount;
  Outcome.Mode = static_cast<int32_t>(Chosen.CurrSumMethod);
  // Without any chosen combination (none could be evaluated) the settings stay 0.
  Outcome.Width =
      Chosen.CurrSCount > 0 ? WheelLineWidthFactors[static_cast<size_t>(Chosen.WidthId)] : 0;
  Outcome.Correlation = Chosen.Correlation;
  if (Accepted) {
    Outcome.Axles = Search->Count();
    Outcome.Wagons = Search->WagCount();
    // A train accepted only after the refinement has the correlation of its final sequence.
    Outcome.Correlation = Search->CalculateRecognitionCorrelation(*Ideal);
  }
  Task->Recognition = Outcome;
  return Result;
}

void WriteWheels(const TSearch& Search, TTaskResults& Task) {
  if (!Task.Wheels) Task.Wheels = std::make_unique<TWheelList>();
  const double R = Task.Diameter * 0.5;
  const double Y = Task.RailLine + R;
  for (int i = 0; i < Search.Count(); ++i) {
    const TKadr& K = Search.K[i];
    Task.Wheels->Add(MakeWheelData(K.Xcenter, Y, R, K.Xcenter, K.wag, K.wag_type, K.axl, K.kadr,
                                   K.kadr_start, K.kadr_stop, 0, 0, 0, 0));
  }
}

void WriteCacheGrid(const TCache& Cache, std::vector<std::string>& Lines, int L, int R,
                    int Scount) {
  if (Cache.size() < 3) return;
  CheckGrid(L, R, Scount);
  for (size_t f = 1; f + 1 < Cache.size(); ++f) {
    std::string Line;
    for (int c = L; c <= R; ++c) {
      double Sum = 0.0;
      for (int r = 0; r <= Scount; ++r) Sum += Cache[f][r * kFrameWidth + c];
      if (c > L) Line += '\t';
      Line += std::to_string(RoundToInt64(Sum));
    }
    Lines.push_back(std::move(Line));
  }
}

}  // namespace orvo
