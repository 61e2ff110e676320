// What the window benchmarks share: milliseconds, medians, and the longest time the window
// went without events.
#pragma once

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

namespace sorina::bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A timer that asks to run every 2 ms notes when it gets to; the longest time between two
// notes is the longest the window went without events.
class GapWatch {
public:
    GapWatch() {
        QObject::connect(&tick_, &QTimer::timeout, [this] { Note(); });
    }
    void Start() {
        ticks_.clear();
        Note();
        tick_.start(2);
    }
    // The longest gap since Start; WorstAt then tells how far into the watch it began.
    double Stop() {
        tick_.stop();
        Note();
        worst_ = worst_at_ = 0;
        for (std::size_t i = 1; i < ticks_.size(); ++i) {
            const double gap = Ms(ticks_[i] - ticks_[i - 1]);
            if (gap > worst_) worst_ = gap, worst_at_ = Ms(ticks_[i - 1] - ticks_[0]);
        }
        return worst_;
    }
    double WorstAt() const { return worst_at_; }

private:
    void Note() { ticks_.push_back(Clock::now()); }
    QTimer tick_;
    std::vector<Clock::time_point> ticks_;
    double worst_ = 0, worst_at_ = 0;
};

}  // namespace sorina::bench
