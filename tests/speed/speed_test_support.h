// Helpers of the speed tests: a temporary working folder, a task record with a video built
// from frames, a run of a stage worker that collects every stage message on the test thread, and
// the vector kernels to hold the fast paths against.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "shell/message_queue.h"
#include "shell/simd_dispatch.h"
#include "shell/stage_messages.h"
#include "shell/stage_worker.h"
#include "shell/task_results.h"
#include "shell/working_folders.h"

namespace orvo::speed_test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& P) {
  std::ifstream In(P, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Working folders in a fresh temporary folder for the test's lifetime.
class TTempFolders {
 public:
  TTempFolders() {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = Info ? Info->name() : "x";
    for (char& C : Name)
      if (C == '/') C = '_';
    FRoot = fs::temp_directory_path() / ("orvo-speed-" + std::to_string(::getpid()) + "-" + Name);
    fs::remove_all(FRoot);
    fs::create_directories(FRoot);
    InitWorkingFolders(FRoot);
  }
  ~TTempFolders() { fs::remove_all(FRoot); }
  const fs::path& Root() const { return FRoot; }

 private:
  fs::path FRoot;
};

// A task record of one channel holding the given frames, named like the emulator names them.
inline std::unique_ptr<TTaskResults> MakeTask(const std::vector<T320x240x16bit>& Frames,
                                              uint8_t Channel = 0) {
  auto Task = std::make_unique<TTaskResults>();
  Task->Video = std::make_unique<TVideo>();
  for (const T320x240x16bit& F : Frames) Task->Video->Add(F);
  Task->Video->FileName = VideoFileName(Channel);
  Task->FramesCount = static_cast<int32_t>(Frames.size());
  Task->ChannelNum = Channel;
  Task->ChannelLetter = Channel == 0 ? u'L' : u'R';
  Task->RailLine = 50;
  Task->Diameter = 60;
  return Task;
}

struct TReceived {
  unsigned Msg;
  TTrainMassageInfo Info;
};

// Called on the test thread for every message while the worker runs (the worker may still be
// waiting inside a synchronous send).
using TOnMessage = std::function<void(TStageWorker& Worker, const TReceived& Message)>;

// Runs one stage worker to its end and returns every message it sent, in order. Both windows
// are this test thread's queue; a failure message ends the run as well.
template <class TWorker>
std::vector<TReceived> RunStage(PTaskResults Task, TOnMessage OnMessage = {}) {
  std::vector<TReceived> Received;
  bool Ended = false;
  TStageWorker* Running = nullptr;
  TMessageQueueWindow Queue([&](unsigned Msg, PTrainMassageInfo Info) {
    Ended = Ended || Msg == WM_STAGE_DONE;
    Received.push_back({Msg, *Info});
    if (OnMessage && Running) OnMessage(*Running, Received.back());
  });
  SetProgressWindow(&Queue);
  SetMainWindow(&Queue);
  {
    TWorker Worker(Task);
    Running = &Worker;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Ended && std::chrono::steady_clock::now() < Deadline)
      Queue.ProcessMessages(std::chrono::milliseconds(20));
  }
  Queue.ProcessMessages();
  SetProgressWindow(nullptr);
  SetMainWindow(nullptr);
  return Received;
}

// The percentages of the progress messages.
inline std::vector<int> ProgressPercents(const std::vector<TReceived>& Received) {
  std::vector<int> Percents;
  for (const TReceived& R : Received)
    if (R.Msg == WM_STAGE_PROGRESS) Percents.push_back(R.Info.PercentComplete);
  return Percents;
}

// A texture value 60..209 fixed to a point (X, Row) of a moving object.
inline uint16_t Texture(int X, int Row) {
  uint32_t h = static_cast<uint32_t>(X) * 2654435761u ^ static_cast<uint32_t>(Row) * 2246822519u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return static_cast<uint16_t>(60 + h % 150);
}

// A train of textured wagons (frame rows 40..200, Length columns long) passing a fixed, mildly
// textured background. Its front enters at frame Enter from the left (Speed > 0) or from the
// right (Speed < 0) and moves |Speed| columns per frame.
inline std::vector<T320x240x16bit> TrainVideo(int N, int Speed, int Enter, int Length) {
  std::vector<T320x240x16bit> Frames(static_cast<size_t>(N));
  for (int f = 0; f < N; ++f) {
    const int Front = Speed > 0 ? Speed * (f - Enter) : 319 + Speed * (f - Enter);
    for (int r = 0; r < kFrameHeight; ++r)
      for (int c = 0; c < kFrameWidth; ++c) {
        const int X = Speed > 0 ? Front - c : c - Front;  // place on the train, 0 at the front
        const bool Train = r >= 40 && r <= 200 && X >= 0 && X < Length;
        Frames[f][r * kFrameWidth + c] =
            Train ? Texture(X, r) : static_cast<uint16_t>(20 + (r * 7 + c * 3) % 11);
      }
  }
  return Frames;
}

// The vector kernels this processor runs, each of which a fast path is held against.
inline std::vector<TVectorKernel> AvailableKernels() {
  std::vector<TVectorKernel> K;
  for (TVectorKernel Kernel : {vkBaseline, vkAvx2})
    if (VectorKernelAvailable(Kernel)) K.push_back(Kernel);
  return K;
}

// A task whose video has been through the average stage: here simply no deviation anywhere.
inline std::unique_ptr<TTaskResults> MakeAveragedTask(const std::vector<T320x240x16bit>& Frames,
                                                      uint8_t Channel = 0) {
  auto Task = MakeTask(Frames, Channel);
  Task->avgimgerrors.assign(Frames.size(), 0.0);
  return Task;
}

}  // namespace orvo::speed_test
