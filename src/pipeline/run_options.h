// The command line of the headless runner orvo-run. Its options, JSON keys, table files and exit
// codes are a public interface: later versions only add to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "evaluation/alarms.h"
#include "recognition/fixed_detection.h"
#include "shell/pipeline_controller.h"
#include "shell/scene_options.h"
#include "trainio/saved_train.h"

namespace orvo {

struct TRunOptions {
  int Speed = 7;
  int Wagons = 7;
  std::optional<uint32_t> Seed;
  std::optional<uint32_t> SeedRight;  // defaults to Seed
  TStage Until = stDiameter;
  std::string JsonFile;
  std::string TablesDir;
  std::string FramesDir;  // frames as grey PNG files, every FrameStep-th
  int FrameStep = 50;
  std::string ImagesDir;     // each channel's average image as a grey PNG file
  bool Compare = false;      // comparison with the ideal wheels: table and JSON member
  bool Result = false;       // --result: print each channel's recognition outcome
  bool Strict = false;       // --strict: exit 1 unless both channels are fully recognised
  std::string SaveTrainDir;  // --save-train: the generated train's frames and train.json
  TTrainFormat TrainFormat = TTrainFormat::tfPng;  // --train-format png|tiff: how they are kept
  std::string LoadTrainDir;  // --load-train: a saved train or a recording instead of a generation
  // --score: another program's results for the --load-train train, scored instead of running
  // the station's chain.
  std::string ScoreFile;
  // --external: a command of the user's own run on the train after the chain and scored beside
  // it; {train} and {out} in it stand for the saved train's folder and the results file.
  std::string External;
  double ExternalTimeout = 0;    // --external-timeout: seconds; 0: from the train's size
  bool HeatMapExternal = false;  // --heat-map external: the sweep's heat map of the external method
  std::string SummaryFile;       // one sweep row of this run (used by --sweep for its runs)
  bool Sweep = false;            // a grid of runs instead of one
  std::vector<int> Speeds;       // --speeds, default 1-15
  std::vector<int> WagonsList;   // --wagons-list, default 1,7,20
  // --seeds (a count 1..N, a range, a list) or --seed-list: the seeds of each configuration.
  std::vector<uint32_t> Seeds = {1};
  // Further dimensions of a sweep, each empty unless swept: the camera's noise sigma, blur
  // sigma and lag, and the size of the injected faults.
  std::vector<double> NoiseList, BlurList, SmearList;  // --noise-list, --blur-list, --smear-list
  std::vector<int> FaultDeltaList;                     // --fault-delta-list
  // --alarm-box, --alarm-wheel, --alarm-median, --alarm-sides WARM:HOT: the alarms' limits in
  // sample levels (defaults as the station's).
  TAlarmSettings Alarms;
  // --alarm-scale-list: every warm and hot limit times each scale; a run writes one summary row
  // a scale, judged on the same train. Empty: the limits as given (scale 1).
  std::vector<double> AlarmScales;
  TSceneOptions
      Scene;  // --noise, --fixed-pattern, --blur, --smear, --uneven-heat, --rail, --speed-end
  // --dump-candidates: after the speed stage, one detection per channel with the fixed settings
  // of --method, --lines, --width, --mode; its candidate table goes to DIR/kadrs-L.txt, -R.txt.
  std::string DumpCandidatesDir;
  TFixedDetectionSettings Detection;
  bool Debug = false;       // --debug: the recognition's debug files (signal grid, axle table, ...)
  bool Log = false;         // --log: the recognition log with the inter-axle report
  int RunTimeout = 0;       // --run-timeout: seconds a sweep run may take; 0: from its size
  std::string DebugFolder;  // --debug-folder: debug files here instead of beside the program
  bool Slurm = false;       // --slurm: the sweep as a Slurm job array
  std::string SlurmPartition;  // --slurm-partition
  std::string SlurmArgs;    // --slurm-args: further sbatch options, split as a shell splits words
  int SlurmMaxRunning = 0;  // --slurm-max-running: tasks of an array running at once, 0: no limit
  bool NoWait = false;      // --no-wait: submit the job array and return
  std::string CollectDir;   // --sweep-collect DIR: merge a cluster sweep's rows
  TCircleMethod CircleMethod = cmFaithful;  // --circle-method faithful|precise|both
  bool Quiet = false;    // --quiet: no stage lines and no sweep progress on stderr
  bool Help = false;     // --help, -h: the usage on stdout
  bool Version = false;  // --version: the program's version on stdout
};

// Exit codes of orvo-run.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadArguments = 2;

std::string RunUsage();

// A refusal of the command line as the runner prints it on stderr: "orvo-run: Why", then "see
// orvo-run --help" (the reason stays the first line, whole, for whoever reads it).
std::string RefusalText(const std::string& Why);

// Parses argv[1..]; throws std::invalid_argument with a clear text on a bad argument. Every option
// takes its value as the next argument (whatever it starts with) or after '=' (--speed=7).
TRunOptions ParseRunOptions(const std::vector<std::string>& Args);

// "1-15", "1,7,20" or a mix ("1-3,7"), each value within Min..Max.
// "0,2,4,8,16": numbers within Min..Max.
std::vector<double> ParseNumberList(const std::string& Option, const std::string& Text, double Min,
                                    double Max);

std::vector<int> ParseIntegerList(const std::string& Option, const std::string& Text, int Min,
                                  int Max);

}  // namespace orvo
