/*
 * Recognises a fresh sequence by a hash of its axle count and gaps, confirmed by a bitwise
 * comparison of the gaps, and then copies stored marks instead of counting again. On a miss the
 * caller's own sequence is counted, and a copy of what the counting left is stored beside the gaps
 * it started from. Sequences that already carry marks bypass the store in both directions, since
 * their outcome may depend on more than the gaps.
 */
#include "recognition/counting_memo.h"

#include <cstring>

namespace orvo {

namespace {

// The most sequences remembered; a run that finds more counts the others.
constexpr size_t kMaxEntries = 256;

// Comparing bit patterns is stricter than ==: 0.0 and -0.0 differ, while a NaN matches an
// identical NaN, so a hit means exactly the same input.
uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

bool SameParameters(const TCountingParameters& a, const TCountingParameters& b) {
  return a.WagRecognizeMethod == b.WagRecognizeMethod && a.MinDiameter == b.MinDiameter &&
         Bits(a.CmInPixel) == Bits(b.CmInPixel);
}

// FNV-1a over the axle count and the gaps' bits.
uint64_t GapsHash(const TSearch& Search) {
  uint64_t h = 14695981039346656037ull;
  auto Mix = [&](uint64_t v) {
    for (int k = 0; k < 8; ++k) h = (h ^ ((v >> (8 * k)) & 0xff)) * 1099511628211ull;
  };
  Mix(static_cast<uint64_t>(Search.Count()));
  for (int i = 0; i < Search.Count(); ++i) Mix(Bits(Search.K[i].Delta));
  return h;
}

// What the counting wrote into an entry, taken over; what the sequence was made of stays.
void TakeCounting(const TKadr& Counted, TKadr& E) {
  // Starting from the counted entry means that a field added to TKadr is carried over unless it is
  // restored below.
  TKadr Out = Counted;
  Out.kadr = E.kadr;
  Out.kadr_start = E.kadr_start;
  Out.kadr_stop = E.kadr_stop;
  Out.Diameter = E.Diameter;
  Out.Xcenter = E.Xcenter;
  Out.Delta = E.Delta;
  E = Out;
}

bool FreshEntry(const TKadr& E) {
  return E.delta_mm == 0 && E.IdealLength == 0 && E.angle == 0 && E.r == 0 && E.wag == 0 &&
         E.wag_type == 0 && E.wag_typeDB == 0 && E.axl == 0 && E.axl_count == 0 && E.Dmin == 0 &&
         !E.old && !E.flag;
}

}  // namespace

bool TCountingMemo::IsFresh(const TSearch& Search) {
  if (Search.WagCount() != 0) return false;
  for (int i = 0; i < Search.Count(); ++i)
    if (!FreshEntry(Search.K[i])) return false;
  return true;
}

// The hash only rejects quickly; the gaps decide, so a collision cannot hand out another
// sequence's marks. The catalogue is compared by address, so its contents must not change while
// the memo lives.
const TCountingMemo::TEntry* TCountingMemo::Find(uint64_t Hash, const TSearch& Search,
                                                 const TCountingParameters& Parameters,
                                                 const TIdWagArray& Ideal) const {
  for (const TEntry& e : FEntries) {
    if (e.Hash != Hash || e.Ideal != &Ideal || !SameParameters(e.Parameters, Parameters) ||
        e.Gaps.size() != static_cast<size_t>(Search.Count()))
      continue;
    bool Same = true;
    for (int i = 0; i < Search.Count() && Same; ++i)
      Same = Bits(e.Gaps[static_cast<size_t>(i)]) == Bits(Search.K[i].Delta);
    if (Same) return &e;
  }
  return nullptr;
}

bool TCountingMemo::Count(TSearch& Search, const TCountingParameters& Parameters,
                          const TIdWagArray& Ideal) {
  if (!IsFresh(Search)) {
    ++FCounted;
    return Search.WagCounter(Parameters, Ideal);
  }
  const uint64_t Hash = GapsHash(Search);
  if (const TEntry* e = Find(Hash, Search, Parameters, Ideal)) {
    ++FReused;
    for (int i = 0; i < Search.Count(); ++i)
      TakeCounting(e->Counted[static_cast<size_t>(i)], Search.K[i]);
    // The memo stores entries but no wagon count, so this must follow the copying of the marks.
    Search.CountWagons();
    return e->Result;
  }
  ++FCounted;
  TEntry e;
  e.Hash = Hash;
  e.Parameters = Parameters;
  e.Ideal = &Ideal;
  // Gaps are saved before WagCounter runs, so the key describes the input whatever the counting
  // writes.
  for (int i = 0; i < Search.Count(); ++i) e.Gaps.push_back(Search.K[i].Delta);
  const bool Result = e.Result = Search.WagCounter(Parameters, Ideal);
  if (FEntries.size() < kMaxEntries) {
    e.Counted.assign(Search.K.begin(), Search.K.begin() + Search.Count());
    FEntries.push_back(std::move(e));
  }
  return Result;
}

}  // namespace orvo
