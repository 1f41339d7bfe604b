// The floor of saving the default train, as a process: the memory floor's two threads (the two
// channels), each writing one video of the default train's size into fresh memory held the way
// the frame store holds it, then writing files of the saved train's names and sizes, their bytes
// taken from that video, into a new folder beside the target; one syncfs of the folder's file
// system and the rename into the target's place. Nothing is compressed: what is left is the
// memory filled and the bytes written. The files come from a list made by the benchmark script,
// a line "<relative path> <bytes>" a file of a saved train (L/... or L.tif, R/..., train.json).
//   orvo-save-floor LIST TARGET       (TARGET must not exist)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/virtual_train.h"
#include "shell/frame_store.h"

namespace {

namespace fs = std::filesystem;

struct TFile {
  std::string Name;
  size_t Bytes;
};

// Channel c's files (the ones outside L and R, train.json, go with channel 0), written from the
// video's bytes one after another.
bool FillAndWrite(int Frames, const std::vector<TFile>& Files, const fs::path& Folder) {
  orvo::TVideo Video;
  Video.Reserve(Frames);
  for (int k = 0; k < Frames; ++k) Video.AddFrame()->fill(static_cast<uint16_t>(k));
  size_t Frame = 0, Offset = 0;
  for (const TFile& F : Files) {
    const fs::path Path = Folder / F.Name;
    const int Handle = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Handle < 0) return false;
    for (size_t Left = F.Bytes; Left > 0;) {
      const char* From =
          reinterpret_cast<const char*>(Video.GetPFrame(int(Frame))->data()) + Offset;
      const size_t Piece = std::min(Left, orvo::kFrameBytes - Offset);
      if (::write(Handle, From, Piece) != static_cast<ssize_t>(Piece)) return false;
      Left -= Piece;
      Offset += Piece;
      if (Offset == orvo::kFrameBytes) Offset = 0, Frame = (Frame + 1) % size_t(Frames);
    }
    if (::close(Handle) != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: orvo-save-floor LIST TARGET\n");
    return 2;
  }
  const fs::path Target = fs::absolute(argv[2]);
  const fs::path Folder = Target.parent_path() / ("." + Target.filename().string() + ".floor");
  std::vector<TFile> Files[2];
  std::ifstream List(argv[1]);
  for (TFile F; List >> F.Name >> F.Bytes;) Files[F.Name.rfind("R", 0) == 0 ? 1 : 0].push_back(F);
  fs::create_directories(Folder / "L");
  fs::create_directories(Folder / "R");
  const int Frames = orvo::VirtualTrainFrameCount(orvo::dRight2Left, 7, 7);
  bool Written[2] = {};
  {
    std::jthread Left([&] { Written[0] = FillAndWrite(Frames, Files[0], Folder); });
    Written[1] = FillAndWrite(Frames, Files[1], Folder);
  }
  const int Handle = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!Written[0] || !Written[1] || Handle < 0 || ::syncfs(Handle) != 0 ||
      ::rename(Folder.c_str(), Target.c_str()) != 0) {
    std::perror("orvo-save-floor");
    return 1;
  }
  ::close(Handle);
  std::printf("%zu files written\n", Files[0].size() + Files[1].size());
  return 0;
}
