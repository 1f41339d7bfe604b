// A validator of the JSON Schema keywords the workbench's own schemas use: type (a name or a list
// of names), required, properties, additionalProperties (false, true or a schema), items (one
// schema for every item), minimum, maximum and enum; the annotations $schema, $id, $comment,
// title and description are read over. A schema with any other keyword is refused when it is
// built, so that no schema relies on a check this validator would silently skip.
#pragma once

#include <optional>
#include <string>

#include "trainio/json_document.h"

namespace orvo {

class TJsonSchema {
 public:
  // Throws std::invalid_argument naming the keyword at fault ("properties.X.minimum: not a
  // number", "items.format: a keyword this validator does not check").
  explicit TJsonSchema(TJson Schema);

  // The first fault of Document, its member named by its path; of an object, a required member
  // missing first, then its members' faults in document order:
  // "channels[1].wheels[3].X: not a number", "channels[0].wheels[2].R: missing",
  // "channels[0].letter: not one of \"L\", \"R\"". Empty when Document is valid.
  std::optional<std::string> FirstFault(const TJson& Document) const;

 private:
  TJson FSchema;
};

}  // namespace orvo
