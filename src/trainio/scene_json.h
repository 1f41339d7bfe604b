// The camera, scene and fault options of a generated train in the two documents that keep them:
// a saved train's train.json ("scene": {"Noise": .., "FixedPattern": .., "Faults": [..], ..})
// and the run document ("scene": {"noise": .., "fixed_pattern": .., "fault_delta": [min, max]}).
// Both are written and read by the rows of kSceneOptionTable, so their keys and limits are the
// runner's and the window's.
#pragma once

#include <string>
#include <vector>

#include "shell/scene_options.h"
#include "trainio/json_document.h"

namespace orvo {

enum class TSceneDocument { sdTrain, sdRun };

// The scene as Document writes it: every row of the table in its order under the document's key
// (an integer field as an integer, a number as JsonNumber writes it); train.json adds the asked
// faults as "Faults" before the fault rate. The run document keeps no fault list.
TJson SceneJson(const TSceneOptions& Scene, TSceneDocument Document);

// Reads what SceneJson wrote (Path names it in a refusal: "scene."): every row's member must be
// there, of its type and within its row's limits, from the default ("off") to the largest
// value. Throws std::runtime_error through Reader naming the member at fault.
TSceneOptions SceneFromJson(const TJsonReader& Reader, const TJson& Scene, TSceneDocument Document,
                            const std::string& Path);

// One injected fault as train.json writes it: {"side", "train_axle", "part", "delta"}.
TJson FaultJson(const TInjectedFault& Fault);

// The list of faults Object[Name] holds, each within the limits the runner gives a fault.
std::vector<TInjectedFault> FaultsFromJson(const TJsonReader& Reader, const TJson& Object,
                                           const char* Name, const std::string& Path);

}  // namespace orvo
