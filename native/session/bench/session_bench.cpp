// Round trips of api_request against the local service server: the median of sequential calls,
// and the rate with 100 calls in flight. Run it inside a bus with a keyring (tests/with_keyring.sh)
// or accept the one could-not-store line at sign-in.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <vector>

#include "dev_server.hpp"
#include "harness.hpp"

using namespace kestrelin::session::testing;
using Clock = std::chrono::steady_clock;

int main() {
    DevServer server;
    Harness harness(server_at(server.api_base()));
    if (!harness.login().ok) {
        std::fprintf(stderr, "bench: sign-in failed\n");
        return 1;
    }

    constexpr int warm_up = 50;
    constexpr int sequential = 1000;
    for (int i = 0; i < warm_up; ++i) {
        harness.request("GET", "/auth/me");
    }
    std::vector<double> round_trips;
    round_trips.reserve(sequential);
    for (int i = 0; i < sequential; ++i) {
        auto begin = Clock::now();
        auto answer = harness.request("GET", "/auth/me");
        std::chrono::duration<double, std::micro> took = Clock::now() - begin;
        if (!answer.ok) {
            std::fprintf(stderr, "bench: a call failed\n");
            return 1;
        }
        round_trips.push_back(took.count());
    }
    std::ranges::sort(round_trips);
    std::printf("api_request GET /auth/me, %d sequential calls: median %.0f us, p90 %.0f us\n",
                sequential, round_trips[sequential / 2], round_trips[sequential * 9 / 10]);

    constexpr int in_flight = 100;
    constexpr int total = 5000;
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    std::atomic<int> failed{0};
    std::promise<void> all_done;
    // Each answer starts the next call, so 100 stay in flight until the total is reached.
    std::function<void()> launch = [&] {
        if (started.fetch_add(1) >= total) {
            return;
        }
        harness.start("api_request", Harness::request_args("GET", "/auth/me"),
                      [&](kestrelin::bridge::Answer answer) {
                          if (!answer.ok) {
                              failed.fetch_add(1);
                          }
                          if (finished.fetch_add(1) + 1 == total) {
                              all_done.set_value();
                          } else {
                              launch();
                          }
                      });
    };
    auto begin = Clock::now();
    for (int i = 0; i < in_flight; ++i) {
        launch();
    }
    all_done.get_future().wait();
    std::chrono::duration<double> took = Clock::now() - begin;
    std::printf("api_request GET /auth/me, %d calls with %d in flight: %.0f calls/s (%d failed)\n",
                total, in_flight, total / took.count(), failed.load());
    return failed.load() == 0 ? 0 : 1;
}
