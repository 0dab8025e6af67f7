#pragma once
// The toasts shown last, kept alive so that their activation handlers keep
// working: at most `Capacity`, oldest first, each holding one reference that
// `release` gives back when a newer one pushes it out.
#include <cstddef>
#include <deque>
#include <utility>

namespace mirelo {

template <typename T, typename Release, std::size_t Capacity = 32>
class RecentRing {
 public:
  explicit RecentRing(Release release) : release_(std::move(release)) {}
  RecentRing(const RecentRing&) = delete;
  RecentRing& operator=(const RecentRing&) = delete;

  void push(T item) {
    items_.push_back(std::move(item));
    while (items_.size() > Capacity) {
      release_(items_.front());
      items_.pop_front();
    }
  }
  std::size_t size() const { return items_.size(); }
  const std::deque<T>& items() const { return items_; }

 private:
  Release release_;
  std::deque<T> items_;
};

}  // namespace mirelo
