// The axle sequence of one train as one channel saw it: one entry per passing wheel, in passing
// order, with the wagon marks the counting writes into it. The entries live in a fixed array of
// 1024 slots inside the object; slots from Count on are all zero. The construction and queries
// are in axle_sequence.cpp, the wagon marks and correlation in wagon_marks.cpp, the counting in
// wagon_counter.cpp and the report file and grid in axle_report.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/grid_tables.h"
#include "shell/kadr_info.h"
#include "wagons/counting_parameters.h"
#include "wagons/delta_list.h"
#include "wagons/wagon_catalogue.h"

namespace orvo {

// One axle entry.
struct TKadr {
  int32_t kadr = 0;        // frame at which the wheel stood nearest to the span's centre column
  int32_t kadr_start = 0;  // the frame before the first detection (-1 when that is frame 0)
  int32_t kadr_stop = 0;   // the last frame of the detection
  double Diameter = 0;
  double Xcenter = 0;      // column of the wheel centre at frame kadr
  double Delta = 0;        // distance to the next axle: pixels of travel (frames without a table)
  double delta_mm = 0;     // Delta in millimetres
  double IdealLength = 0;  // the catalogue distance matching delta_mm
  double angle = 0;        // arctangent of r, degrees
  double r = 0;            // next entry's Delta / this entry's Delta
  int32_t wag = 0;         // wagon number from 1; 0 when none
  int32_t wag_type = 0;    // catalogue index of the wagon's type
  int32_t wag_typeDB = 0;  // type code of that catalogue entry; -1 when none
  int32_t axl = 0;         // axle number within the wagon; 0 for a red wheel
  int32_t axl_count = 0;   // axles of the wagon
  double Dmin = 0;         // matching error of the wagon; 1e20 when unmatched
  bool old = false;        // reserved
  bool flag = false;       // reserved
};

constexpr int kMaxKadrs = 1024;
using TKadrArray = std::array<TKadr, kMaxKadrs>;

enum TTrainType : uint8_t {
  ttFreightWagons = 0,
  ttPassangerWagons = 1,
  ttElectroWagons = 2,
  ttUndefined = 3
};
enum TDBTrainType : uint8_t {
  dttUndefined = 0,
  dttFreightWagons = 1,
  dttPassangerWagons = 2,
  dttElectroWagons = 3
};

class TSearch {
 public:
  TSearch() = default;
  // An empty sequence with the gaps computed from the motion table (nothing to compute yet).
  explicit TSearch(const TKadrInfoArray& ka);
  // Copies the entries, Count and WagCount; the scale fields start at 0.
  TSearch(const TSearch& Src);
  TSearch& operator=(const TSearch&) = delete;
  virtual ~TSearch() = default;

  void Assign(const TSearch& Src) { Src.AssignTo(*this); }
  // Copies all 1024 slots, Count and WagCount into Dest (not the scale fields).
  virtual void AssignTo(TSearch& Dest) const;

  // Empties the sequence in place: the entries zeroed, Count and WagCount 0, no delta list,
  // the scale fields 0 (as a new object starts).
  void Clear();

  int Count() const { return FCount; }
  int WagCount() const { return FWagCount; }
  // WagCount := the number of wagon starts (entries with axl = 1); returns it.
  int CountWagons();

  // Appends an entry; false (nothing changed) when all 1024 slots are in use.
  bool Append(const TKadr& Kadr);
  // Delta of every entry: travel in pixels from the motion table, or frames when it is empty;
  // 0 for the last entry. An entry whose frame lies outside the table is an error.
  void CalculateDelta(const TKadrInfoArray& ka);

  // Editing: a new entry at index i for frame Kadr (nothing when i is outside 0..Count, the
  // sequence is full or an entry already holds that frame); removal of entry i (nothing when i
  // is not an entry).
  void Insert(int i, int Kadr);
  void Delete(int i);

  // Queries; the ...Kadr parameters of the Find routines are entry indices, except in
  // FindWheelAtKadr. An index that names no entry where an entry is read raises EListError.
  int FindBadWheelFrom(int FromKadr) const;
  int FindGoodWheelFrom(int FromKadr) const;
  int FindFirstWheel(int Wag) const;
  int FindWheelAtKadr(int Kadr) const;
  int FindNearestWheel(int Wheel) const;
  void GetKadrRange(int WheelA, int WheelB, int& KadrA, int& KadrB, int FilmLength) const;
  int RedWheelsCount() const;
  int CheckVideoForProblems() const { return RedWheelsCount(); }
  int CheckIntervalForProblems(int BeginKadr, int EndKadr, int& Wheels) const;

  TTrainType TrainType() const { return GetTrainType(); }
  TDBTrainType DBTrainType() const { return GetDBTrainType(); }

  // Divides the sequence into wagons of catalogue types; true when every axle ends in a wagon of
  // an even axle count of at least 4. An unknown method gives false and leaves the marks.
  bool WagCounter(const TCountingParameters& Parameters, const TIdWagArray& Ideal);
  // Correlation of the measured gaps with the ideal ones (covariance over n, deviations over
  // n - 1); 0 with fewer than 4 entries or a red wheel. Refreshes IdealLength.
  double CalculateRecognitionCorrelation(const TIdWagArray& Ideal);

  // The repair steps of the counting.
  void MarkNonUniqWheels();
  bool CheckingConsistency() const;
  void CheckingOnFalloutOfWagBetween();
  void MakeIdealTrain(const TIdWagArray& Ideal);
  bool MakeMorePerfect(const TIdWagArray& Ideal);
  void ImprovementOfCar() {}

  // The axle table as a text file (Windows-1251, CR LF): the correlation, a header, one line
  // per entry.
  void SaveKToTxtFile(const std::string& FileName, const TIdWagArray& Ideal);
  // The entries as the grid of the user interface shows them: 6 columns, a title row and one
  // row per entry; SelectedRow becomes 1 when there is an entry.
  void FillTGrid(TTextTable& NGrid, int& SelectedRow) const;

  // The inner steps of the counting, public so that each can be run alone.
  void ResetWagonMarks();
  void DropBrokenWagons(const TIdWagArray& Ideal);
  void NumberWagons(const TIdWagArray& Ideal);
  void SpreadRedWheels();
  bool RecognizeByLengths(const TCountingParameters& Parameters, const TIdWagArray& Ideal);
  bool TryWheelDiameter(int d, const TIdWagArray& Ideal);
  bool RecognizePass(int n, const TIdWagArray& Ideal);
  void PlaceWagons(double Limit, int n, const TIdWagArray& Ideal);
  bool CanPlaceWagon(int i, int j, double Cost, const TIdWagArray& Ideal) const;
  double LengthMismatch(int i, int c, int j, const TIdWagArray& Ideal) const;
  bool RecognizeByAngles(const TCountingParameters& Parameters, const TIdWagArray& Ideal);
  void RefineTypesByLengths(const TCountingParameters& Parameters, const TIdWagArray& Ideal);
  int BestWagonType(int i, double& Error, const TIdWagArray& Ideal) const;

  TKadrArray K{};
  std::unique_ptr<TDeltaList> DeltaList;  // owned; nothing creates it
  double PassCmInPixel = 0;  // passenger wagons: 240 / mean in-bogie axle distance, pixels
  double GruzCmInPixel = 0;  // freight wagons: the same with 185

 private:
  TTrainType GetTrainType() const;
  TDBTrainType GetDBTrainType() const;
  void RecalculateAround(int i);
  void CheckEntry(int i, const char* Operation) const;
  // True when the wagon of length Length recorded from entry First has its axles numbered 1..
  // Length in entries First.. (all inside the sequence).
  bool IsIntact(int First, int Length) const;
  bool IsWagonStartIntact(int i) const { return IsIntact(i, K[i].axl_count); }
  bool IgnoresMarks() const;  // empty, no wagon at entry 0, or one wagon over all entries
  void Place(int s, int c, int j, double Error, const TIdWagArray& Ideal);
  void SetDeltaMM(double Scale);
  void AnglePass(int Axles, const int* Candidates, int CandidateCount, const TIdWagArray& Ideal);

  int32_t FCount = 0;
  int32_t FWagCount = 0;
};

}  // namespace orvo
