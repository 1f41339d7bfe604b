#include "shell/frame_store.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>

namespace orvo {

namespace {

constexpr int kListCapacity = 1024;
// Without a reservation a video grows by blocks of at least this many frames (about 10 MB),
// each as large as the frames before it.
constexpr int kMinBlockFrames = 64;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

uintptr_t RoundUp(uintptr_t Address, uintptr_t Unit) {
  return (Address + Unit - 1) / Unit * Unit;
}

uintptr_t RoundDown(uintptr_t Address, uintptr_t Unit) {
  return Address / Unit * Unit;
}

uintptr_t PageSize() {
  static const uintptr_t Size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return Size;
}

}  // namespace

void AdviseHugePages(const void* Begin, size_t Bytes) {
  const uintptr_t First = RoundUp(reinterpret_cast<uintptr_t>(Begin), kHugePage);
  const uintptr_t End = RoundDown(reinterpret_cast<uintptr_t>(Begin) + Bytes, kHugePage);
  if (End > First) madvise(reinterpret_cast<void*>(First), End - First, MADV_HUGEPAGE);
}

void FrameToGrey(const T320x240x16bit& Frame, TGreyBuffer& Buffer) {
  // The byte buffer may alias anything as far as the compiler knows; restrict lets it vectorise.
  const uint16_t* __restrict In = Frame.data();
  uint8_t* __restrict Out = Buffer.data();
  for (int i = 0; i < kFramePixels; ++i) Out[i] = static_cast<uint8_t>(In[i] & 0xFF);
}

TVideo::TFrameBlock::TFrameBlock(int Frames)
    : First(static_cast<p320x240x16bit>(::operator new(size_t(Frames) * kFrameBytes))),
      Frames(Frames) {
  // A large block comes from the system as fresh zero pages; with huge pages freeing it takes a
  // handful of page-table entries too.
  AdviseHugePages(First, size_t(Frames) * kFrameBytes);
}

TVideo::TFrameBlock::~TFrameBlock() {
  ::operator delete(First);
}

void TVideo::TFrameBlock::ReleaseTail() const {
  const uintptr_t Begin = RoundUp(reinterpret_cast<uintptr_t>(First + Used), PageSize());
  const uintptr_t End = RoundDown(reinterpret_cast<uintptr_t>(First + Frames), PageSize());
  if (End > Begin) madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_DONTNEED);
}

TVideo::TVideo() : FDisplay(std::make_unique<TGreyBuffer>()) {
  FFrames.reserve(kListCapacity);
}

TVideo::~TVideo() {
  for (const TEntry& E : FFrames)
    if (E.Separate) delete E.Frame;
}

void TVideo::Reserve(int Frames) {
  if (Frames <= 0) return;
  if (!FBlocks.empty() && FBlocks.back()->Frames - FBlocks.back()->Used >= Frames) return;
  FFrames.reserve(FFrames.size() + static_cast<size_t>(Frames));
  FBlocks.push_back(std::make_unique<TFrameBlock>(Frames));
}

p320x240x16bit TVideo::AddFrame() {
  if (FBlocks.empty() || FBlocks.back()->Used == FBlocks.back()->Frames)
    Reserve(std::max(kMinBlockFrames, Count()));
  TFrameBlock& Block = *FBlocks.back();
  const p320x240x16bit Frame = Block.Slot(Block.Used);
  FFrames.push_back({Frame, false});  // may throw: the slot is then still free
  ++Block.Used;
  return Frame;
}

int TVideo::Add(const T320x240x16bit& Frame) {
  *AddFrame() = Frame;
  return Count() - 1;
}

int TVideo::Add(std::unique_ptr<T320x240x16bit> Frame) {
  FFrames.push_back({Frame.get(), true});
  Frame.release();
  return Count() - 1;
}

void TVideo::SetCount(int NewCount) {
  if (NewCount < 0 || NewCount > Count())
    throw EListError("List count out of bounds (" + std::to_string(NewCount) + ")");
  if (NewCount == Count()) return;
  while (Count() > NewCount) {
    const TEntry E = FFrames.back();
    FFrames.pop_back();
    if (E.Separate) {
      delete E.Frame;
      continue;
    }
    // Frames leave from the end, so the frame is the last used one of its block.
    for (auto& Block : FBlocks)
      if (Block->Holds(E.Frame)) --Block->Used;
  }
  while (!FBlocks.empty() && FBlocks.back()->Used == 0) FBlocks.pop_back();
  if (!FBlocks.empty()) FBlocks.back()->ReleaseTail();
}

const TGreyBuffer& TVideo::DrawFrame(int Idx) {
  FrameToGrey(*GetPFrame(Idx), *FDisplay);
  return *FDisplay;
}

const TGreyBuffer& TVideo::DrawFrame(int Idx, const std::function<void(T320x240x16bit&)>& Overlay) {
  const T320x240x16bit& Frame = *GetPFrame(Idx);
  if (!FOverlaid) FOverlaid = std::make_unique<T320x240x16bit>();
  *FOverlaid = Frame;
  Overlay(*FOverlaid);
  FrameToGrey(*FOverlaid, *FDisplay);
  return *FDisplay;
}

}  // namespace orvo
