#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace frambo {

// Mixes one more hashed value into a running hash.
inline std::size_t hashCombine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A least-recently-used cache bounded by the total cost of its entries (for
// images: their bytes). Painting runs on the UI thread and, for saved
// images, possibly elsewhere, so every access takes the lock; values are
// returned by copy (images are implicitly shared, so a copy is cheap).
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LruCache {
 public:
  explicit LruCache(std::size_t maxCost) : maxCost_(maxCost) {}

  bool find(const Key &key, Value &out) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    items_.splice(items_.begin(), items_, it->second);
    out = it->second->value;
    return true;
  }

  // An entry costlier than the whole cache is not kept.
  void insert(const Key &key, Value value, std::size_t cost) {
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(key); it != index_.end()) {
      cost_ -= it->second->cost;
      items_.erase(it->second);
      index_.erase(it);
    }
    if (cost > maxCost_) return;
    items_.push_front(Entry{key, std::move(value), cost});
    index_.emplace(key, items_.begin());
    cost_ += cost;
    while (cost_ > maxCost_) {
      cost_ -= items_.back().cost;
      index_.erase(items_.back().key);
      items_.pop_back();
    }
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  void clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
    index_.clear();
    cost_ = 0;
  }

 private:
  struct Entry {
    Key key;
    Value value;
    std::size_t cost;
  };
  mutable std::mutex mutex_;
  std::list<Entry> items_;
  std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
  std::size_t maxCost_;
  std::size_t cost_ = 0;
};

}  // namespace frambo
