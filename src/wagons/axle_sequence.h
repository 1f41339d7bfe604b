// The axle sequence of one train as one channel saw it: one entry per passing wheel, in passing
// order, with the wagon marks the counting writes into it. The entries live in a fixed array of
// 1024 slots inside the object; slots from Count on are all zero.
#pragma once

#include <array>
#include <cstdint>

#include "speed/kadr_info.h"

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

  TKadrArray K{};
  double PassCmInPixel = 0;  // passenger wagons: 240 / mean in-bogie axle distance, pixels
  double GruzCmInPixel = 0;  // freight wagons: the same with 185

 private:
  TTrainType GetTrainType() const;
  TDBTrainType GetDBTrainType() const;
  void RecalculateAround(int i);
  void CheckEntry(int i, const char* Operation) const;

  int32_t FCount = 0;
  int32_t FWagCount = 0;
};

}  // namespace orvo
