/*
 * Runs one short chat request on its own thread and turns the outcome into a success flag or an
 * error text. Caller and thread share one State: Cancel sets its flag and aborts the client,
 * Exchange fills in the result, and done announces it.
 */
#include "app/workflow/ConnectionTest.h"

#include "ai/aiclient.h"
#include "platform/core/Ascii.h"

#include <exception>

namespace zantoro {

TConnectionTest::TConnectionTest(const std::string& url, const std::string& key, const std::string& model)
    : state_(std::make_shared<State>())
{
    state_->client = std::make_shared<TAIClient>(kConnectTimeoutMs, kReadTimeoutMs);
    state_->client->Configure(url, key, model, 0);
    // The whole exchange within the two time-outs, also against a service
    // that trickles its answer and so never lets the read time-out fire.
    state_->client->SetAnswerTimeLimitMs(kConnectTimeoutMs + kReadTimeoutMs);
}

TConnectionTest::~TConnectionTest()
{
    Cancel();
    if (thread_.joinable())
        thread_.join();
}

void TConnectionTest::Start()
{
    // The lambda holds its own reference to the state, not to this object.
    thread_ = std::thread([state = state_] {
        Exchange(*state);
        // Set last: a caller that sees done as true can then read ok and error without a lock.
        state->done = true;
    });
}

void TConnectionTest::Cancel() noexcept
{
    state_->cancelled = true;
    state_->client->Cancel();
}

void TConnectionTest::Exchange(State& state)
{
    try {
        const std::string answer = state.client->Chat("你好，请回复\"连接测试成功\"四个字。");
        if (state.client->LastContentMissing())
            state.error = "AI返回的响应中没有可用的回复内容，请检查API地址和模型名";
        else if (TrimText(answer).empty())
            state.error = "AI返回了空响应";
        else
            state.ok = true;
    } catch (const std::exception& e) {
        state.error = FriendlyAIError(e);
    } catch (...) {
        state.error = FriendlyAIError("unknown error");
    }
    // Cancelling wins over whatever the exchange produced, even an answer that had already
    // arrived.
    if (state.cancelled) {
        state.ok = false;
        state.error = "连接测试已取消";
    }
}

} // namespace zantoro
