// The floor of opening the default train and running the whole chain on it, as a process: the
// memory floor's two threads (the two channels), each reading its channel's files of a saved
// train (L/... or L.tif; R/... or R.tif) into memory, then writing one video of the default
// train's size into fresh memory held the way the frame store holds it and reading it four
// times. Nothing is decompressed: what is left is the bytes read and the memory filled and read.
//   orvo-load-floor DIR
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "emulator/virtual_train.h"
#include "shell/frame_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReadPasses = 4;

// The channel's files, in name order, read whole one after another into one buffer.
uint64_t ReadFiles(const fs::path& Dir, const std::string& Letter) {
  std::vector<fs::path> Files;
  if (fs::is_directory(Dir / Letter))
    for (const auto& E : fs::directory_iterator(Dir / Letter)) Files.push_back(E.path());
  else
    Files.push_back(Dir / (Letter + ".tif"));
  std::vector<char> Buffer(size_t(1) << 20);
  uint64_t Bytes = 0;
  for (const fs::path& F : Files) {
    const int Handle = ::open(F.c_str(), O_RDONLY | O_CLOEXEC);
    if (Handle < 0) continue;
    for (ssize_t N; (N = ::read(Handle, Buffer.data(), Buffer.size())) > 0;) Bytes += uint64_t(N);
    ::close(Handle);
  }
  return Bytes;
}

uint64_t ReadFillAndRead(const fs::path& Dir, const std::string& Letter, int Frames) {
  uint64_t Sum = ReadFiles(Dir, Letter);
  orvo::TVideo Video;
  Video.Reserve(Frames);
  for (int k = 0; k < Frames; ++k) Video.AddFrame()->fill(static_cast<uint16_t>(k));
  for (int Pass = 0; Pass < kReadPasses; ++Pass)
    for (int k = 0; k < Frames; ++k)
      for (const uint16_t v : *Video.GetPFrame(k)) Sum += v;
  return Sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvo-load-floor DIR\n");
    return 2;
  }
  const fs::path Dir = argv[1];
  const int Frames = orvo::VirtualTrainFrameCount(orvo::dRight2Left, 7, 7);
  uint64_t Sums[2] = {};
  {
    std::jthread Left([&] { Sums[0] = ReadFillAndRead(Dir, "L", Frames); });
    Sums[1] = ReadFillAndRead(Dir, "R", Frames);
  }
  std::printf("%d frames a channel, check %llu\n", Frames,
              static_cast<unsigned long long>(Sums[0] + Sums[1]));
  return 0;
}
