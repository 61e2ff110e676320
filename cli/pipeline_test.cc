#include "cli/pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sorina::cli {
namespace {

struct Item {
    int value = 0;
    int doubled = -1;
    int worker = -1;
};

struct HandOffCase {
    const char* name;
    int threads;
    int items;
    std::size_t most_in_flight;  // handed before the first is taken
};

void PrintTo(const HandOffCase& c, std::ostream* os) { *os << c.name; }

class OrderedHandOffTest : public ::testing::TestWithParam<HandOffCase> {};

// Jobs that take random times finish out of order on several threads; they come back in the
// order they were handed, each run once, on one of the hand-off's threads.
TEST_P(OrderedHandOffTest, ItemsComeBackInTheOrderHanded) {
    const HandOffCase c = GetParam();
    std::atomic<int> runs{0};
    OrderedHandOff<Item> handoff(c.threads, [&](Item& item, int worker) {
        thread_local std::mt19937 rng(std::random_device{}());
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300)(rng)));
        item.doubled = item.value * 2;
        item.worker = worker;
        ++runs;
    });
    std::vector<Item> got;
    std::set<int> workers;
    int next = 0;
    while (static_cast<int>(got.size()) < c.items) {
        while (next < c.items && handoff.in_flight() < c.most_in_flight) handoff.Hand(Item{next++});
        got.push_back(handoff.Take());
        workers.insert(got.back().worker);
    }
    EXPECT_EQ(handoff.in_flight(), 0u);
    EXPECT_EQ(runs.load(), c.items);
    for (int i = 0; i < c.items; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i)].value, i) << c.name;
        EXPECT_EQ(got[static_cast<std::size_t>(i)].doubled, 2 * i) << c.name;
    }
    EXPECT_GE(*workers.begin(), 0);
    EXPECT_LT(*workers.rbegin(), c.threads);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderedHandOffTest,
                         ::testing::Values(HandOffCase{"OneThreadTwoInFlight", 1, 40, 2},
                                           HandOffCase{"ThreeThreadsSixInFlight", 3, 200, 6},
                                           HandOffCase{"EightThreadsAllAtOnce", 8, 300, 300},
                                           HandOffCase{"OneItem", 4, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A job that fails fails the Take of its own item; those before and after it come back as usual.
TEST(OrderedHandOff, AFailureComesWithItsItem) {
    for (const int threads : {1, 4}) {
        OrderedHandOff<Item> handoff(threads, [](Item& item, int) {
            if (item.value == 4) throw std::runtime_error("item 4");
            item.doubled = item.value * 2;
        });
        for (int i = 0; i < 10; ++i) handoff.Hand(Item{i});
        for (int i = 0; i < 10; ++i) {
            if (i == 4) {
                try {
                    handoff.Take();
                    ADD_FAILURE() << "no failure for item 4, threads " << threads;
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(std::string(e.what()), "item 4");
                }
            } else {
                EXPECT_EQ(handoff.Take().doubled, 2 * i) << "threads " << threads;
            }
        }
    }
}

// Dropped with items in flight, it waits for the jobs under way only.
TEST(OrderedHandOff, DroppedWhileBusyLeavesTheRestUndone) {
    std::atomic<int> runs{0};
    {
        OrderedHandOff<Item> handoff(2, [&](Item&, int) {
            ++runs;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        for (int i = 0; i < 100; ++i) handoff.Hand(Item{i});
    }
    EXPECT_LT(runs.load(), 100);
}

// Every index of each round runs once, the caller's thread among those that run them, and
// Run returns only when all have.
TEST(ParallelFor, EachIndexRunsOnceARound) {
    for (const int threads : {1, 2, 4}) {
        ParallelFor pool(threads);
        for (const int count : {0, 1, 2, 7, 100, 3}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::mutex mutex;
            std::set<std::thread::id> ran_on;
            pool.Run(count, [&](int k) {
                if (k % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++runs[static_cast<std::size_t>(k)];
                std::lock_guard lock(mutex);
                ran_on.insert(std::this_thread::get_id());
            });
            for (int k = 0; k < count; ++k)
                EXPECT_EQ(runs[static_cast<std::size_t>(k)].load(), 1) << threads << " threads, " << count << ", " << k;
            EXPECT_LE(ran_on.size(), static_cast<std::size_t>(threads));
            if (threads == 1 && count != 0)
                EXPECT_EQ(ran_on, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
}

}  // namespace
}  // namespace sorina::cli
