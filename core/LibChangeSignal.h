#pragma once
// Who wants to know when a store's values change: the store tells its listeners where a value
// changes, so that nobody has to look at it again and again to find out.
#include <functional>
#include <utility>
#include <vector>

class TChangeSignal {
public:
    TChangeSignal() = default;
    // A copy of a store is a store of its own: it starts without listeners.
    TChangeSignal(const TChangeSignal&) {}
    TChangeSignal& operator=(const TChangeSignal&) { return *this; }

    // The number to Forget the listener by.
    int Listen(std::function<void()> listener) {
        listeners_.emplace_back(++last_, std::move(listener));
        return last_;
    }
    void Forget(int number) {
        std::erase_if(listeners_, [number](const auto& entry) { return entry.first == number; });
    }
    void Notify() const {
        for (const auto& entry : listeners_) entry.second();
    }

private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int last_ = 0;
};
