// A stand-in for the runs of a sweep: takes orvo-run's arguments and behaves as a run of that
// speed would in the test's plan, so each fate a sweep must tell can be shown on demand.
//   speed 1  ok                         speed 5  refused for memory, no row (as the runner does)
//   speed 2  not recognised, exit 1     speed 6  killed by SIGKILL
//   speed 3  a failed stage, exit 1     speed 7  exits 1 without a row or an error line
//   speed 4  hangs (until a signal)     speed 8  ok after 0.3 s, its start and end times logged
//   speed 9  as speed 8, and the processors it may run on (its affinity) and the threads a
//            channel's stages would share their work over logged
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "shell/work_sharing.h"

namespace {

double Now() {
  timespec T;
  clock_gettime(CLOCK_MONOTONIC, &T);
  return T.tv_sec + T.tv_nsec * 1e-9;
}

// What the run was given beside its train: --noise, a fault's size (--hot-box / --hot-wheel
// SIDE:AXLE:DELTA) and --alarm-scale-list, echoed in its row's columns.
std::string Noise = "0", FaultDelta = "0", Scales;

void WriteRow(const std::string& File, const std::string& Head, const std::string& Status) {
  std::ofstream Out(File, std::ios::binary);
  const std::string Scene = "\t" + Noise + "\t0\t0\t" + FaultDelta + "\t-\t-\t-\t-\t";
  if (Scales.empty()) {
    Out << Head << "\tyes\tyes\t0\t0\t0\t0\t1\t1\t0.50\t0.50" << Scene << "-\t-\t-\t-\t0.01\t"
        << Status << "\t-\t-\t1\n";
    return;
  }
  // One row a scale, the last scale's first: the fault is detected up to scale 1, and a false
  // alarm raised below it.
  std::vector<std::string> Each;
  for (size_t From = 0, Comma; From <= Scales.size(); From = Comma + 1) {
    Comma = Scales.find(',', From);
    if (Comma == std::string::npos) Comma = Scales.size();
    Each.insert(Each.begin(), Scales.substr(From, Comma - From));
  }
  for (const std::string& Scale : Each) {
    const double S = std::stod(Scale);
    Out << Head << "\tyes\tyes\t0\t0\t0\t0\t1\t1\t0.50\t0.50" << Scene << "1\t" << (S <= 1 ? 1 : 0)
        << "\t" << (S <= 1 ? 0 : 1) << "\t" << (S < 1 ? 1 : 0) << "\t0.01\t" << Status << "\t-\t0\t"
        << Scale << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string Speed, Wagons, Seed, Summary, Debug;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string A = argv[i], V = argv[i + 1];
    if (A == "--speed") Speed = V;
    if (A == "--wagons") Wagons = V;
    if (A == "--seed") Seed = V;
    if (A == "--summary") Summary = V;
    if (A == "--debug-folder") Debug = V;
    if (A == "--noise") Noise = V;
    if (A == "--hot-box" || A == "--hot-wheel") FaultDelta = V.substr(V.rfind(':') + 1);
    if (A == "--alarm-scale-list") Scales = V;
  }
  std::printf("stand-in run: speed %s, debug folder %s\n", Speed.c_str(), Debug.c_str());
  std::fflush(stdout);
  const std::string Head = Speed + "\t" + Wagons + "\t" + Seed;
  switch (std::stoi(Speed)) {
    case 1:
      WriteRow(Summary, Head, "ok");
      return 0;
    case 2:
      WriteRow(Summary, Head, "not recognised");
      std::fprintf(stderr, "orvo-run: channel R: train not recognised (result 4)\n");
      return 1;
    case 3:
      WriteRow(Summary, Head,
               "failed: channel L, TRAIN RECOGNIZE: Cannot read the wagon catalogue");
      std::fprintf(stderr,
                   "orvo-run: channel L, TRAIN RECOGNIZE: Cannot read the wagon catalogue\n");
      return 1;
    case 4:
      while (true) pause();
    case 5:
      std::fprintf(stderr,
                   "orvo-run: Virtual train refused: needs 21,900 MB, 21,338 MB available (system "
                   "memory)\n");
      return 1;
    case 6:
      raise(SIGKILL);
      return 0;
    case 7:
      std::printf("stand-in run ends without a row\n");
      return 1;
    case 9: {
      cpu_set_t Set;
      CPU_ZERO(&Set);
      std::string Cpus;
      if (sched_getaffinity(0, sizeof Set, &Set) == 0)
        for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
          if (CPU_ISSET(Cpu, &Set)) {
            if (!Cpus.empty()) Cpus += ',';
            Cpus += std::to_string(Cpu);
          }
      std::printf("cpus %s\ncores a channel %d\n", Cpus.c_str(), orvo::CoresPerChannel());
    }
      [[fallthrough]];
    case 8: {
      std::printf("started %.6f\n", Now());
      usleep(300000);
      std::printf("ended %.6f\n", Now());
      WriteRow(Summary, Head, "ok");
      return 0;
    }
  }
  return 2;
}
