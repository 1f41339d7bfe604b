// The frame store of a channel: TVideo owns every frame it holds and frees a frame when it
// leaves the list. Frames live in a few large blocks (one per reservation, transparent huge
// pages where the system allows), so that filling and freeing a video of thousands of frames
// costs a handful of allocations; a frame handed in by its caller stays its own block. Its
// display buffer (an 8-bit grey picture, bottom line first) and the one-frame copy an overlay is
// drawn on are used by DrawFrame on the controller's thread only. FrameToGrey is the one
// rendering rule of the workbench.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/owned_list.h"
#include "shell/task_types.h"

namespace orvo {

// Pixel buffer of a 320 x 240 grey picture (palette entry i = grey i). Buffer line j holds
// picture line 239 - j, so buffer line r is frame row r.
using TGreyBuffer = std::array<uint8_t, kFramePixels>;

// Buffer byte r * 320 + x := low 8 bits of sample (r, x): 255 stays 255, 256 becomes 0.
void FrameToGrey(const T320x240x16bit& Frame, TGreyBuffer& Buffer);

// Advises transparent huge pages for the whole 2 MB pages inside Bytes bytes from Begin, so that
// filling fresh memory there costs a page fault per 2 MB instead of per 4 KB. Advice only: where
// the system refuses, the memory keeps ordinary pages.
void AdviseHugePages(const void* Begin, size_t Bytes);

class TVideo {
 public:
  TVideo();
  ~TVideo();
  TVideo(const TVideo&) = delete;
  TVideo& operator=(const TVideo&) = delete;

  // Makes room for Frames more frames in one block (one allocation of Frames x 153,600 bytes;
  // its memory is taken only as the frames are written). Throws std::bad_alloc when the block
  // cannot be had; the video is then unchanged.
  void Reserve(int Frames);
  // Appends a frame in the video's blocks and returns its address for the caller to fill (its
  // samples are undefined until then). A new block is allocated when the reserved room is used.
  p320x240x16bit AddFrame();
  // Copies Frame into a new frame of the video; returns its index.
  int Add(const T320x240x16bit& Frame);
  // Appends the given block itself; the video takes ownership (it frees it with delete).
  int Add(std::unique_ptr<T320x240x16bit> Frame);
  int Add(p320x240x16bit Frame) { return Add(std::unique_ptr<T320x240x16bit>(Frame)); }

  // A copy of frame Index; Put copies Value over it in place.
  T320x240x16bit Get(int Index) const { return *Item(Index); }
  void Get(int Index, T320x240x16bit& Out) const { Out = *Item(Index); }
  void Put(int Index, const T320x240x16bit& Value) { *Item(Index) = Value; }
  // Direct address of the stored frame, no copy; valid while the frame is in the video.
  p320x240x16bit GetPFrame(int Index) { return Item(Index); }
  const T320x240x16bit* GetPFrame(int Index) const { return Item(Index); }
  // Renders frame Idx into the display buffer and returns it for painting at (0, 0), unscaled.
  const TGreyBuffer& DrawFrame(int Idx);
  // The same with Overlay drawn first over a copy of the frame's samples: the stored frame is
  // never written, and the copy is one frame, kept for the next call.
  const TGreyBuffer& DrawFrame(int Idx, const std::function<void(T320x240x16bit&)>& Overlay);

  int Count() const { return static_cast<int>(FFrames.size()); }
  // Lowering the count deletes the frames beyond it and frees their memory (the whole pages of
  // a block they leave, every block they empty); raising it is not allowed.
  void SetCount(int NewCount);
  void Clear() { SetCount(0); }
  // The list's preset room (1024 frames), a reservation of the frame addresses only.
  size_t Capacity() const { return FFrames.capacity(); }
  // Allocated blocks of frames (separately handed-in frames not counted).
  int BlockCount() const { return static_cast<int>(FBlocks.size()); }

  std::string FileName;

 private:
  // Frames x 153,600 bytes from the allocator; the whole 2 MB pages inside it are offered to
  // the system as huge pages.
  struct TFrameBlock {
    explicit TFrameBlock(int Frames);
    ~TFrameBlock();
    TFrameBlock(const TFrameBlock&) = delete;
    TFrameBlock& operator=(const TFrameBlock&) = delete;
    p320x240x16bit Slot(int i) const { return First + i; }
    bool Holds(const T320x240x16bit* Frame) const {
      return Frame >= First && Frame < First + Frames;
    }
    // Gives the whole pages after the first Used frames back to the system.
    void ReleaseTail() const;
    p320x240x16bit First;
    int Frames;
    int Used = 0;
  };
  struct TEntry {
    p320x240x16bit Frame;
    bool Separate;  // a caller's block, freed with delete
  };
  T320x240x16bit* Item(int Index) const {
    if (Index < 0 || Index >= Count())
      throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FFrames[static_cast<size_t>(Index)].Frame;
  }

  std::vector<TEntry> FFrames;
  std::vector<std::unique_ptr<TFrameBlock>> FBlocks;
  std::unique_ptr<TGreyBuffer> FDisplay;
  std::unique_ptr<T320x240x16bit> FOverlaid;  // made on the first overlay
};

}  // namespace orvo
