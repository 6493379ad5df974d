// The browser's side of the exchange. A page has one thread, so the exchange's work runs on a fiber
// the frame thread enters once a frame (PumpOnline) and that hands the frame back whenever it waits:
// for a wish, for its backoff, or for the page's fetch() to answer. A frame is never held up by the
// network, only by the little work between two waits.
#include <emscripten.h>
#include <emscripten/fiber.h>

#include <cstdlib>
#include <vector>

#include "online/http.h"
#include "online/worker.h"

namespace fw {

namespace {

constexpr size_t WorkerStackBytes = 256 * 1024;
// Room to keep each side's call stack while the other runs.
constexpr size_t UnwoundStackBytes = 128 * 1024;
constexpr int WholeCallMillis = 15000;

struct FiberState {
    emscripten_fiber_t Frame{};
    emscripten_fiber_t Worker{};
    std::vector<char> WorkerStack = std::vector<char>(WorkerStackBytes);
    std::vector<char> WorkerUnwound = std::vector<char>(UnwoundStackBytes);
    std::vector<char> FrameUnwound = std::vector<char>(UnwoundStackBytes);
    void (*Work)() = nullptr;
    bool Running = false;
    bool Inside = false;
};
FiberState* Fibers = nullptr;

void YieldTurn() { emscripten_fiber_swap(&Fibers->Worker, &Fibers->Frame); }

// A fiber's entry must never return: once the work is over, the frame has the turn for good.
void RunWork(void*) {
    Fibers->Work();
    Fibers->Running = false;
    YieldTurn();
}

// The page's calls, kept by number until the worker takes their answer.
EM_JS(int, StartFetch, (const char* method, const char* url, const char* body, const char* bearer, int timeoutMs), {
    Module.scoreCalls = Module.scoreCalls || { next: 1, open: {} };
    const calls = Module.scoreCalls;
    const id = calls.next++;
    const headers = { "Content-Type": "application/json" };
    const token = UTF8ToString(bearer);
    if (token) headers["Authorization"] = "Bearer " + token;
    const controller = new AbortController();
    const init = { method: UTF8ToString(method), headers: headers, signal: controller.signal, cache: "no-store" };
    if (init.method === "POST") init.body = UTF8ToString(body);
    const call = { done: false, status: 0, body: "", retryAfter: 0, failure: "", controller: controller };
    calls.open[id] = call;
    const timer = setTimeout(function () { controller.abort(); }, timeoutMs);
    fetch(UTF8ToString(url), init)
      .then(function (response) {
        call.status = response.status;
        call.retryAfter = parseInt(response.headers.get("Retry-After") || "0", 10) || 0;
        return response.text();
      })
      .then(function (text) { call.body = text; },
            function (error) { call.status = 0; call.body = ""; call.failure = String(error && error.message || error); })
      .finally(function () { clearTimeout(timer); call.done = true; });
    return id;
});

EM_JS(int, FetchDone, (int id), {
    return Module.scoreCalls.open[id].done ? 1 : 0;
});

EM_JS(int, FetchStatus, (int id), {
    return Module.scoreCalls.open[id].status;
});

EM_JS(int, FetchRetryAfter, (int id), {
    return Module.scoreCalls.open[id].retryAfter;
});

// Texts the caller frees.
EM_JS(char*, FetchBody, (int id), {
    return allocateUTF8(Module.scoreCalls.open[id].body);
});

EM_JS(char*, FetchFailure, (int id), {
    return allocateUTF8(Module.scoreCalls.open[id].failure);
});

EM_JS(void, ForgetFetch, (int id), {
    delete Module.scoreCalls.open[id];
});

EM_JS(void, AbortFetches, (), {
    if (!Module.scoreCalls) return;
    for (const id in Module.scoreCalls.open) Module.scoreCalls.open[id].controller.abort();
});

std::string TakeText(char* text) {
    std::string out = text;
    std::free(text);
    return out;
}

bool Abandoned = false;

}  // namespace

void StartHttp() { Abandoned = false; }

void StopHttp() {}

void AbandonHttp() {
    Abandoned = true;
    AbortFetches();
}

HttpAnswer SendHttp(const HttpCall& call) {
    HttpAnswer answer;
    if (Abandoned) {
        answer.Failure = "the run is ending";
        return answer;
    }
    const int id = StartFetch(call.Method.c_str(), call.Url.c_str(), call.Body.c_str(), call.Bearer.c_str(), WholeCallMillis);
    // An abandoned call's abort is heard only on the browser's next turn, which the run's end
    // does not wait for.
    while (!FetchDone(id) && !Abandoned) YieldTurn();
    if (FetchDone(id)) {
        answer.Status = FetchStatus(id);
        answer.RetryAfter = FetchRetryAfter(id);
        answer.Body = TakeText(FetchBody(id));
        answer.Failure = TakeText(FetchFailure(id));
    }
    ForgetFetch(id);
    if (answer.Status == 0 && answer.Failure.empty()) answer.Failure = "no answer";
    return answer;
}

void StartWorker(void (*work)()) {
    if (!Fibers) Fibers = new FiberState();
    Fibers->Work = work;
    Fibers->Running = true;
    emscripten_fiber_init_from_current_context(&Fibers->Frame, Fibers->FrameUnwound.data(), Fibers->FrameUnwound.size());
    emscripten_fiber_init(&Fibers->Worker, RunWork, nullptr, Fibers->WorkerStack.data(), Fibers->WorkerStack.size(),
                          Fibers->WorkerUnwound.data(), Fibers->WorkerUnwound.size());
}

void LendTurn() {
    if (!Fibers || !Fibers->Running || Fibers->Inside) return;
    Fibers->Inside = true;
    emscripten_fiber_swap(&Fibers->Frame, &Fibers->Worker);
    Fibers->Inside = false;
}

void JoinWorker() {
    while (Fibers->Running) LendTurn();
    // The program's own end must come back through a sleep: the page hears main's result only
    // from a call the browser resumed, not from a fiber's.
    emscripten_sleep(0);
}

void WaitForWish(std::unique_lock<std::mutex>& lock, const WorkerClock::time_point* until,
                 const std::function<bool()>& woken) {
    while (!woken() && !(until && WorkerClock::now() >= *until)) {
        lock.unlock();
        YieldTurn();
        lock.lock();
    }
}

// The fiber looks at its wishes on its next turn.
void WakeWorker() {}

}  // namespace fw
