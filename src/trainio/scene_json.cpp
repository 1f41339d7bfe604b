/*
 * Turns scene options into JSON and back by walking kSceneOptionTable in both directions, so a row
 * decides the key, the place and the type alike for writer and reader. The document kind picks
 * between a row's two keys, and only the train document carries the fault list.
 */
#include "trainio/scene_json.h"

#include "shell/text_format.h"

namespace orvo {

namespace {

const char* KeyOf(const TSceneOptionRow& Row, TSceneDocument Document) {
  return Document == TSceneDocument::sdTrain ? Row.TrainKey : Row.RunKey;
}

// The item of a row in its document: a member of its own, or one item of a list of two.
int PartOf(const TSceneOptionRow& Row, TSceneDocument Document) {
  // -1 means no list: in the train document each row stands under its own key, whatever its
  // RunPart.
  return Document == TSceneDocument::sdTrain ? -1 : Row.RunPart;
}

TJson ValueJson(const TSceneOptionRow& Row, const TSceneOptions& Scene) {
  return Row.IsInteger() ? TJson(Scene.*Row.Integer) : JsonNumber(Scene.*Row.Number);
}

}  // namespace

TJson FaultJson(const TInjectedFault& F) {
  TJson Out = TJson::object();
  Out["side"] = F.Side;
  Out["train_axle"] = F.TrainAxle;
  // The enumerator's number is stored, so renumbering TFaultPart would change the meaning of
  // trains already saved.
  Out["part"] = static_cast<int>(F.Part);
  Out["delta"] = F.Delta;
  return Out;
}

TJson SceneJson(const TSceneOptions& Scene, TSceneDocument Document) {
  TJson Out = TJson::object();
  for (const TSceneOptionRow& Row : kSceneOptionTable) {
    // The row is found by its field, not its key; without it in the table no "Faults" would be
    // written, though SceneFromJson still asks for it.
    if (Document == TSceneDocument::sdTrain && Row.Number == &TSceneOptions::FaultRate) {
      TJson Faults = TJson::array();
      for (const TInjectedFault& F : Scene.Faults) Faults.push_back(FaultJson(F));
      Out["Faults"] = std::move(Faults);
    }
    const int Part = PartOf(Row, Document);
    // Two rows sharing a key meet in one member: part 0 creates the list and part 1 adds to it,
    // giving [min, max].
    TJson& Member = Out[KeyOf(Row, Document)];
    if (Part < 0)
      Member = ValueJson(Row, Scene);
    else
      Member[static_cast<size_t>(Part)] = ValueJson(Row, Scene);
  }
  return Out;
}

TSceneOptions SceneFromJson(const TJsonReader& R, const TJson& Scene, TSceneDocument Document,
                            const std::string& Path) {
  TSceneOptions Out;
  for (const TSceneOptionRow& Row : kSceneOptionTable) {
    const char* Key = KeyOf(Row, Document);
    const int Part = PartOf(Row, Document);
    const TJson* Value = &R.Member(Scene, Key, Path);
    std::string Name = Path + Key;
    if (Part >= 0) {
      // Checked before indexing, and while Name is still the list's; afterwards it becomes, say,
      // "scene.fault_delta[1]".
      if (!Value->is_array() || Value->size() != 2) R.Fail(Name + " is not a list of two");
      Value = &(*Value)[static_cast<size_t>(Part)];
      Name += Format("[%d]", Part);
    }
    // Limits are checked before Set, which takes both kinds as a double.
    Row.Set(Out, Row.IsInteger()
                     ? double(R.IntegerIn(*Value, Name, int64_t(Row.Lowest()), int64_t(Row.Max)))
                     : R.NumberIn(*Value, Name, Row.Lowest(), Row.Max));
  }
  if (Document == TSceneDocument::sdTrain) Out.Faults = FaultsFromJson(R, Scene, "Faults", Path);
  return Out;
}

std::vector<TInjectedFault> FaultsFromJson(const TJsonReader& R, const TJson& Object,
                                           const char* Name, const std::string& Path) {
  std::vector<TInjectedFault> Out;
  const TJson& Faults = R.Array(Object, Name, Path);
  for (size_t i = 0; i < Faults.size(); ++i) {
    // With Path "scene.", the third fault gets "scene.Faults[2].".
    const std::string FPath = Path + Format("%s[%zu].", Name, i);
    TInjectedFault F;
    F.Side = static_cast<int32_t>(R.Integer(Faults[i], "side", 0, 1, FPath));
    F.TrainAxle = static_cast<int32_t>(R.Integer(Faults[i], "train_axle", 1, kMaxFaultAxle, FPath));
    // The range check precedes the cast, so no number outside fpBox to fpWheel becomes a
    // TFaultPart.
    F.Part = static_cast<TFaultPart>(R.Integer(Faults[i], "part", fpBox, fpWheel, FPath));
    F.Delta = static_cast<int32_t>(R.Integer(Faults[i], "delta", 1, kMaxFaultDelta, FPath));
    Out.push_back(F);
  }
  return Out;
}

}  // namespace orvo
