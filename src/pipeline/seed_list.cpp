/*
 * Turns the text of --seeds or the lines of a --seed-list file into one ordered vector of distinct
 * seeds. Both entry points cut their input into pieces, check them with ParseSeed and hand them to
 * a local TSeedCollector, which keeps the order, the limit and the place where a seed first came
 * from. A fault throws at once, so a caller gets the complete list or none of it.
 */
#include "pipeline/seed_list.h"

#include <charconv>
#include <map>
#include <stdexcept>
#include <string_view>

#include "shell/file_access.h"
#include "shell/text_format.h"

namespace orvo {

namespace {

constexpr uint64_t kLargestSeed = 4294967295u;
constexpr const char* kSeedRange = "a whole number in 0..4294967295";

std::string Quoted(std::string_view Text) {
  return PrintableName(QuotedExcerpt(Text));
}

// An item of the list as a refusal names where a seed came from.
std::string InQuotes(std::string_view Item) {
  std::string Text(1, '"');
  Text.append(Item);
  Text += '"';
  return Text;
}

// Empty text does not count as digits, so the item "-5", whose left half is empty, is refused and
// not read as 0-5.
bool Digits(std::string_view Text) {
  return !Text.empty() && Text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A seed as it is written: decimal digits only, within 0..4294967295; Where names it in a refusal.
uint32_t ParseSeed(std::string_view Text, const std::string& Where) {
  // Parsing into 64 bits lets 4294967296 be read as a number and refused for its range; digits too
  // many even for 64 bits end in result_out_of_range and get the same message.
  uint64_t Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Ec] = std::from_chars(Text.data(), End, Value);
  // from_chars takes no sign or leading space for an unsigned value, and a stop before End means
  // trailing characters, so "+5" and "5x" both fail here.
  if (Text.empty() || Ptr != End || (Ec != std::errc() && Ec != std::errc::result_out_of_range))
    throw std::invalid_argument(Where + Quoted(Text) + " is not a seed, " + kSeedRange);
  if (Ec == std::errc::result_out_of_range || Value > kLargestSeed)
    throw std::invalid_argument(Where + "seed " + std::string(Text) + " is outside 0..4294967295");
  return static_cast<uint32_t>(Value);
}

// The seeds in their order, each once, at most kMaxSweepSeeds; First tells where a seed came first.
class TSeedCollector {
 public:
  explicit TSeedCollector(std::string Option) : FOption(std::move(Option)) {}

  // The seeds From..To (both included) from the place Where (an item, a line), refused before
  // any is kept when they would be too many.
  void Add(uint32_t From, uint32_t To, const std::string& Where) {
    // Needs From <= To. In 64 bits the range 0-4294967295 counts as 4294967296 seeds, where 32
    // bits would wrap to 0 and pass the limit.
    if (Seeds.size() + (uint64_t(To) - From + 1) > kMaxSweepSeeds)
      throw std::invalid_argument(
          Format("%s names more than %zu seeds; a sweep runs at most %zu "
                 "seeds a configuration",
                 FOption.c_str(), kMaxSweepSeeds, kMaxSweepSeeds));
    // The counter is wider than a seed so that the loop can step past To = 4294967295 and stop.
    for (uint64_t s = From; s <= To; ++s) {
      // emplace leaves an existing entry alone, so It->second is still the first place: "3,1-5" is
      // refused for seed 3, naming "3" and "1-5".
      const auto [It, New] = FFirst.emplace(static_cast<uint32_t>(s), Where);
      if (!New)
        throw std::invalid_argument(Format("%s names seed %llu twice (%s and %s)", FOption.c_str(),
                                           static_cast<unsigned long long>(s), It->second.c_str(),
                                           Where.c_str()));
      Seeds.push_back(static_cast<uint32_t>(s));
    }
  }

  std::vector<uint32_t> Seeds;

 private:
  std::string FOption;
  std::map<uint32_t, std::string> FFirst;
};

}  // namespace

std::vector<uint32_t> ParseSeeds(const std::string& Text) {
  const std::string Option = "--seeds";
  const std::string Where = Option + ": ";
  // Without a comma or a dash the number is a count: "17" gives the seeds 1..17, "17-17" seed 17
  // alone.
  if (Text.find_first_of(",-") == std::string::npos) {
    // A count: seeds 1..N.
    const uint32_t Count = ParseSeed(Text, Where);
    if (Count < 1 || Count > kMaxSweepSeeds)
      throw std::invalid_argument(
          Format("--seeds N runs the seeds 1..N: N must be in 1..%zu, "
                 "got %u (a single seed is the range %u-%u)",
                 kMaxSweepSeeds, Count, Count, Count));
    TSeedCollector C(Option);
    C.Add(1, Count, "");
    return C.Seeds;
  }
  TSeedCollector C(Option);
  size_t Pos = 0;
  // The <= makes a trailing comma show up as an empty item: after "3," Pos is 2, the text's size,
  // and the item is refused. After a last item with text Pos is size + 1 and the loop ends.
  while (Pos <= Text.size()) {
    const size_t Comma = std::min(Text.find(',', Pos), Text.size());
    const std::string_view Item = std::string_view(Text).substr(Pos, Comma - Pos);
    if (Item.empty())
      throw std::invalid_argument(Where + "an empty item in " + Quoted(Text) +
                                  " (seeds and ranges A-B separated by single commas)");
    const size_t Dash = Item.find('-');
    if (Dash == std::string_view::npos) {
      const uint32_t Seed = ParseSeed(Item, Where);
      C.Add(Seed, Seed, InQuotes(Item));
    } else {
      const std::string_view A = Item.substr(0, Dash), B = Item.substr(Dash + 1);
      if (!Digits(A) || !Digits(B))
        throw std::invalid_argument(Where + Quoted(Item) +
                                    " is neither a seed nor a range A-B of "
                                    "seeds, each " +
                                    kSeedRange);
      const uint32_t From = ParseSeed(A, Where), To = ParseSeed(B, Where);
      if (To < From)
        throw std::invalid_argument(Where + "the range " + Quoted(Item) + " falls; write it " +
                                    Format("%u-%u", To, From));
      C.Add(From, To, InQuotes(Item));
    }
    Pos = Comma + 1;
  }
  return C.Seeds;
}

std::vector<uint32_t> ReadSeedList(const std::string& FileName) {
  const std::string Name = "--seed-list \"" + PrintableName(FileName) + "\"";
  std::string Bytes, Reason;
  if (!ReadBoundedFile(FileName, kSeedListFileLimit, Bytes, Reason))
    throw std::invalid_argument(Name + ": " + Reason);
  TSeedCollector C(Name);
  size_t Pos = 0;
  // Line is counted in the loop header, so skipped blank and comment lines still advance the
  // number a refusal gives.
  for (int Line = 1; Pos < Bytes.size(); ++Line) {
    const size_t End = std::min(Bytes.find('\n', Pos), Bytes.size());
    std::string_view Text = std::string_view(Bytes).substr(Pos, End - Pos);
    Pos = End + 1;
    if (!Text.empty() && Text.back() == '\r') Text.remove_suffix(1);
    const size_t First = Text.find_first_not_of(" \t");
    if (First == std::string_view::npos || Text[First] == '#') continue;
    Text = Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
    const std::string Where = Format("line %d", Line);
    const uint32_t Seed = ParseSeed(Text, Name + ", " + Where + ": ");
    C.Add(Seed, Seed, Where);
  }
  if (C.Seeds.empty()) throw std::invalid_argument(Name + " holds no seed");
  return C.Seeds;
}

}  // namespace orvo
