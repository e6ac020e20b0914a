#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace zantoro {

class TAIClient;

// One connection test on a thread of its own: the fixed short prompt to the
// service, success when a non-empty answer comes back. The caller keeps its
// window responsive meanwhile and may cancel; the exchange is bounded by the
// connect and read time-outs either way. Start, then poll Finished.
class TConnectionTest {
public:
    // Connect and read time-outs of the test, in milliseconds.
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kReadTimeoutMs = 30000;

    TConnectionTest(const std::string& url, const std::string& key, const std::string& model);
    // Cancels a test still running and waits for its thread, which ends at
    // once since the request is aborted.
    ~TConnectionTest();
    TConnectionTest(const TConnectionTest&) = delete;
    TConnectionTest& operator=(const TConnectionTest&) = delete;

    void Start();
    bool Finished() const { return state_->done; }
    // Ends the exchange at once; the test then fails with "连接测试已取消".
    // Any thread; never throws.
    void Cancel() noexcept;

    // Valid once Finished.
    bool Succeeded() const { return state_->ok; }
    const std::string& Error() const { return state_->error; }

private:
    struct State {
        std::shared_ptr<TAIClient> client;
        std::atomic<bool> cancelled{false};
        std::atomic<bool> done{false};
        bool ok = false;
        std::string error;
    };
    static void Exchange(State& state);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace zantoro
