// The converter's threads: work handed on in order to threads of its own and taken back in
// that order (reading ahead, writing behind, the kanji reading's jobs), and the pieces of one
// buffer run side by side (ParallelFor).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace sorina::cli {

// Items handed on in order, each run through the job on one of the hand-off's threads, and
// taken back in the order they were handed, whichever thread finished first. A job that
// throws gives its failure to the Take of its item.
template <class T>
class OrderedHandOff {
public:
    // worker tells which of the threads runs the job (0 to threads - 1), for what each keeps.
    using Job = std::function<void(T& item, int worker)>;

    OrderedHandOff(int threads, Job job) : job_(std::move(job)) {
        for (int i = 0; i < std::max(threads, 1); ++i) threads_.emplace_back([this, i] { Work(i); });
    }
    // Lets the jobs under way finish; the items not yet begun are dropped.
    ~OrderedHandOff() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    OrderedHandOff(const OrderedHandOff&) = delete;
    OrderedHandOff& operator=(const OrderedHandOff&) = delete;

    void Hand(T item) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::make_unique<Slot>(std::move(item)));
        }
        changed_.notify_all();
    }
    // The oldest item handed and not yet taken, once its job has run. Throws the job's
    // failure. Only while in_flight() is not 0.
    T Take() {
        std::unique_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return queue_.front()->done; });
            slot = std::move(queue_.front());
            queue_.pop_front();
            --claimed_;
        }
        if (slot->error) std::rethrow_exception(slot->error);
        return std::move(slot->item);
    }
    // Items handed and not yet taken.
    std::size_t in_flight() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    struct Slot {
        explicit Slot(T i) : item(std::move(i)) {}
        T item;
        bool done = false;
        std::exception_ptr error;
    };

    void Work(int worker) {
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return stop_ || claimed_ < queue_.size(); });
            if (stop_) return;
            Slot& slot = *queue_[claimed_++];
            lock.unlock();
            try {
                job_(slot.item, worker);
            } catch (...) {
                slot.error = std::current_exception();
            }
            lock.lock();
            slot.done = true;
            changed_.notify_all();
        }
    }

    Job job_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Slot>> queue_;  // in the order handed; the first claimed_ taken by a thread
    std::size_t claimed_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;  // last, so that they start with all the rest in place
};

// Runs a job for every index of a round on the calling thread and threads - 1 of its own,
// which wait between rounds.
class ParallelFor {
public:
    explicit ParallelFor(int threads) {
        for (int i = 1; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    }
    ~ParallelFor() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        start_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    ParallelFor(const ParallelFor&) = delete;
    ParallelFor& operator=(const ParallelFor&) = delete;

    // Runs job(k) for every k below count and returns once all have run. job must not throw.
    void Run(int count, const std::function<void(int)>& job) {
        std::unique_lock lock(mutex_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        ++round_;
        start_.notify_all();
        Take(lock);
        done_.wait(lock, [this] { return running_ == 0; });
    }

private:
    void Take(std::unique_lock<std::mutex>& lock) {
        while (next_ < count_) {
            const int k = next_++;
            ++running_;
            lock.unlock();
            (*job_)(k);
            lock.lock();
            --running_;
        }
        if (running_ == 0) done_.notify_all();
    }
    void Work() {
        std::unique_lock lock(mutex_);
        std::uint64_t seen = 0;
        while (true) {
            start_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_) return;
            seen = round_;
            Take(lock);
        }
    }

    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(int)>* job_ = nullptr;
    int count_ = 0, next_ = 0, running_ = 0;
    std::uint64_t round_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace sorina::cli
