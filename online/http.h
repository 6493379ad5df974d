// The client's one network call, behind a seam: libcurl on the desktop, the browser's fetch in a
// web build. Called only from the exchange's own thread.
#pragma once

#include <string>

namespace fw {

struct HttpCall {
    std::string Method;
    std::string Url;
    std::string Body;    // JSON, or empty
    std::string Bearer;  // a session token, or empty
    std::string CaFile;
};

struct HttpAnswer {
    int Status = 0;  // 0: no answer (no connection, a timeout, a certificate refused)
    std::string Body;
    int RetryAfter = 0;  // seconds, from Retry-After
    std::string Failure;  // why there was no answer
};

// Once before the first call and once after the last.
void StartHttp();
void StopHttp();
// From any thread: the call in flight, and any later one, gives up at once (the run is ending).
void AbandonHttp();
HttpAnswer SendHttp(const HttpCall& call);

}  // namespace fw
