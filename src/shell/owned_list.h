// An ordered list that owns its items, each a separately allocated block freed when it leaves
// the list. Get hands out a copy, Put overwrites in place, Item gives the stored address (valid
// while the item is in the list). An index outside 0..Count-1 raises EListError and changes
// nothing.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvo {

class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

template <class T>
class TOwnedList {
 public:
  explicit TOwnedList(size_t Capacity) { FItems.reserve(Capacity); }
  virtual ~TOwnedList() = default;
  TOwnedList(const TOwnedList&) = delete;
  TOwnedList& operator=(const TOwnedList&) = delete;

  // Stores a copy; returns its index.
  int Add(const T& Item) { return Add(std::make_unique<T>(Item)); }
  // Takes ownership of a caller-allocated item; returns its index.
  int Add(std::unique_ptr<T> Item) {
    FItems.push_back(std::move(Item));
    return static_cast<int>(FItems.size()) - 1;
  }
  T Get(int Index) const { return *FItems[CheckIndex(Index)]; }
  // The same copy into a caller-owned item (no temporary: a frame is 153,600 bytes).
  void Get(int Index, T& Out) const { Out = *FItems[CheckIndex(Index)]; }
  void Put(int Index, const T& Value) { *FItems[CheckIndex(Index)] = Value; }
  T* Item(int Index) { return FItems[CheckIndex(Index)].get(); }
  const T* Item(int Index) const { return FItems[CheckIndex(Index)].get(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Lowering the count deletes and frees the items beyond it; raising it is not allowed.
  void SetCount(int NewCount) {
    if (NewCount < 0 || NewCount > Count())
      throw EListError("List count out of bounds (" + std::to_string(NewCount) + ")");
    FItems.resize(static_cast<size_t>(NewCount));
  }
  void Clear() { FItems.clear(); }
  size_t Capacity() const { return FItems.capacity(); }

 protected:
  size_t CheckIndex(int Index) const {
    if (Index < 0 || Index >= Count())
      throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return static_cast<size_t>(Index);
  }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace orvo
