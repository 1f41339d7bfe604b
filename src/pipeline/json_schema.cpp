/*
 * Checks JSON documents against a schema that uses a small set of JSON Schema keywords. The
 * constructor walks the schema once with CheckSchema and throws on anything it does not support;
 * Fault then walks schema and document together and returns the first mismatch as text with its
 * path. Fault reads keyword values without testing their kind, so it depends on that earlier
 * check. A keyword added to one of the two functions has to be added to the other.
 */
#include "pipeline/json_schema.h"

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace orvo {

namespace {

// HasType must know these names as well: it takes a name it does not test for as "string".
const char* const kTypeNames[] = {"null",   "boolean", "object", "array",
                                  "number", "integer", "string"};
// Skipped by CheckSchema whatever their value, and never read by Fault.
const char* const kAnnotations[] = {"$schema", "$id", "$comment", "title", "description"};

bool IsTypeName(const std::string& Name) {
  for (const char* T : kTypeNames)
    if (Name == T) return true;
  return false;
}

// "channels[1].wheels" + "X"; a name that is not a plain word is quoted: channels[0]["a b"].
std::string MemberPath(const std::string& Path, const std::string& Name) {
  // A leading digit also forces quotes, so a member named "0" reads ["0"] and cannot be mistaken
  // for the list index [0].
  bool Word = !Name.empty() && !std::isdigit(static_cast<unsigned char>(Name[0]));
  for (const char Ch : Name)
    Word = Word && (std::isalnum(static_cast<unsigned char>(Ch)) || Ch == '_');
  if (!Word) return Path + "[" + JsonText(TJson(Name)) + "]";
  return Path.empty() ? Name : Path + "." + Name;
}
std::string ItemPath(const std::string& Path, size_t Index) {
  return Path + "[" + std::to_string(Index) + "]";
}

// --- the schema's own check -------------------------------------------------------------------

[[noreturn]] void BadSchema(const std::string& Path, const std::string& Why) {
  throw std::invalid_argument("schema " + (Path.empty() ? std::string("document") : Path) + ": " +
                              Why);
}

// Throws at the first fault, with a path that names the place in the schema, such as
// properties.X.type, not one in a document.
void CheckSchema(const TJson& S, const std::string& Path) {
  if (!S.is_object()) BadSchema(Path, "not an object");
  for (const auto& [Key, Value] : S.items()) {
    const std::string At = MemberPath(Path, Key);
    bool Annotation = false;
    for (const char* A : kAnnotations) Annotation = Annotation || Key == A;
    if (Annotation) continue;
    if (Key == "type") {
      // An empty list is refused, since no value could match it.
      const bool Names = Value.is_array() && !Value.empty();
      if (!Value.is_string() && !Names) BadSchema(At, "not a type name or a list of them");
      for (const TJson& T : Names ? Value : TJson::array({Value}))
        if (!T.is_string() || !IsTypeName(T.get<std::string>())) BadSchema(At, "not a type name");
    } else if (Key == "required") {
      if (!Value.is_array()) BadSchema(At, "not a list");
      for (const TJson& N : Value)
        if (!N.is_string()) BadSchema(At, "not a list of member names");
    } else if (Key == "properties") {
      if (!Value.is_object()) BadSchema(At, "not an object");
      // The names here are members of the document, not keywords, so only the schemas under them
      // are checked.
      for (const auto& [Name, Sub] : Value.items()) CheckSchema(Sub, MemberPath(At, Name));
    } else if (Key == "additionalProperties") {
      if (!Value.is_boolean()) CheckSchema(Value, At);
    } else if (Key == "items") {
      CheckSchema(Value, At);
    } else if (Key == "minimum" || Key == "maximum") {
      if (!Value.is_number()) BadSchema(At, "not a number");
    } else if (Key == "enum") {
      if (!Value.is_array() || Value.empty()) BadSchema(At, "not a list of values");
    } else {
      // Refused rather than skipped, so that a schema cannot hold a constraint that is silently
      // not applied. This covers "$ref" too, so Fault never goes deeper than the schema itself is
      // nested.
      BadSchema(At, "a keyword this validator does not check");
    }
  }
}

// --- a document against the schema ----------------------------------------------------------

bool IsIntegral(const TJson& V) {
  // A number written with a fraction of zero counts as an integer too: 3.0 passes, 3.5 does not.
  if (V.is_number_integer()) return true;
  if (!V.is_number_float()) return false;
  const double D = V.get<double>();
  return std::isfinite(D) && std::trunc(D) == D;
}

bool HasType(const TJson& V, const std::string& Type) {
  if (Type == "null") return V.is_null();
  if (Type == "boolean") return V.is_boolean();
  if (Type == "object") return V.is_object();
  if (Type == "array") return V.is_array();
  if (Type == "number") return V.is_number();
  if (Type == "integer") return IsIntegral(V);
  return V.is_string();
}

const char* Article(const std::string& Type) {
  if (Type == "null") return "";
  return Type == "object" || Type == "array" || Type == "integer" ? "an " : "a ";
}

// "not a number", "not a number or null".
std::string TypeFault(const TJson& Types) {
  std::string Text = "not ";
  size_t k = 0;
  for (const TJson& T : Types.is_array() ? Types : TJson::array({Types})) {
    const std::string Name = T.get<std::string>();
    Text += (k++ ? " or " : "") + std::string(Article(Name)) + Name;
  }
  return Text;
}

// Tests the value itself before what it holds, and returns as soon as something fails. A keyword
// for another kind of value has no effect: "minimum" says nothing about a string, so a schema that
// wants a number must also give "type".
std::optional<std::string> Fault(const TJson& S, const TJson& V, const std::string& Path) {
  const auto At = [&](const std::string& Why) {
    return std::optional<std::string>((Path.empty() ? std::string("document") : Path) + ": " + Why);
  };
  if (const auto T = S.find("type"); T != S.end()) {
    bool Any = false;
    for (const TJson& Name : T->is_array() ? *T : TJson::array({*T}))
      Any = Any || HasType(V, Name.get<std::string>());
    if (!Any) return At(TypeFault(*T));
  }
  if (const auto E = S.find("enum"); E != S.end()) {
    bool Any = false;
    std::string Values;
    // Runs to the end even after a match, because the message needs the full list of allowed
    // values.
    for (const TJson& Allowed : *E) {
      Any = Any || Allowed == V;
      Values += (Values.empty() ? "" : ", ") + JsonText(Allowed);
    }
    if (!Any) return At("not one of " + Values);
  }
  if (V.is_number()) {
    const double D = V.get<double>();
    // Both bounds are inclusive: with a minimum of 0, 0 passes and -1 is refused.
    if (const auto M = S.find("minimum"); M != S.end() && D < M->get<double>())
      return At(JsonText(V) + " is below the minimum " + JsonText(*M));
    if (const auto M = S.find("maximum"); M != S.end() && D > M->get<double>())
      return At(JsonText(V) + " is above the maximum " + JsonText(*M));
  }
  if (V.is_object()) {
    // Missing members are reported before faults in those present, under the path the member would
    // have had.
    if (const auto R = S.find("required"); R != S.end())
      for (const TJson& Name : *R)
        if (!V.contains(Name.get<std::string>()))
          return MemberPath(Path, Name.get<std::string>()) + ": missing";
    const auto P = S.find("properties");
    const auto A = S.find("additionalProperties");
    for (const auto& [Name, Member] : V.items()) {
      const std::string MPath = MemberPath(Path, Name);
      // "additionalProperties" is asked only about names "properties" does not list: false refuses
      // them, a schema is applied to them, and without the keyword they pass unchecked.
      if (P != S.end() && P->contains(Name)) {
        if (auto F = Fault((*P)[Name], Member, MPath)) return F;
      } else if (A != S.end() && A->is_boolean()) {
        if (!A->get<bool>()) return MPath + ": not a member this document may have";
      } else if (A != S.end()) {
        if (auto F = Fault(*A, Member, MPath)) return F;
      }
    }
  }
  // One schema serves all items. The path grows with each level, so a fault deep down reads like
  // channels[0].wheels[2].X: not a number.
  if (V.is_array())
    if (const auto I = S.find("items"); I != S.end())
      for (size_t k = 0; k < V.size(); ++k)
        if (auto F = Fault(*I, V[k], ItemPath(Path, k))) return F;
  return std::nullopt;
}

}  // namespace

TJsonSchema::TJsonSchema(TJson Schema) : FSchema(std::move(Schema)) {
  // Checks the member, since the parameter has been moved from. A throw here means that no object
  // exists with an unchecked schema.
  CheckSchema(FSchema, "");
}

std::optional<std::string> TJsonSchema::FirstFault(const TJson& Document) const {
  return Fault(FSchema, Document, "");
}

}  // namespace orvo
