// The wagon catalogue reader on any bytes: it either fills a catalogue that keeps its limits or
// refuses the text with EWagonCatalogueError; nothing else may happen.
#include <cstdint>
#include <memory>
#include <string>

#include "wagons/wagon_catalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static auto Ideal = std::make_unique<orvo::TIdWagArray>();
  try {
    orvo::ParseWagonCatalogue(*Ideal, std::string(reinterpret_cast<const char*>(Data), Size),
                              "vag.dat");
  } catch (const orvo::EWagonCatalogueError&) {
  }
  if (Ideal->Count < 0 || Ideal->Count > orvo::kMaxWagonTypes) __builtin_trap();
  for (int i = 0; i < Ideal->Count; ++i) {
    const orvo::TIdWag& W = Ideal->Items[i];
    if (W.Id != i + 1 || W.Count < 0 || W.Count > orvo::kMaxWagonAxles || W.Max < 0 ||
        W.Max > W.Count || W.Name.size() > 4 * 32)
      __builtin_trap();
  }
  return 0;
}
