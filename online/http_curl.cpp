/*
 * Sends one HTTP request through libcurl's easy interface and gathers the status, body and any
 * Retry-After seconds into an HttpAnswer. StartHttp and StopHttp wrap libcurl's global setup and
 * teardown around all calls. A shared atomic flag, set by AbandonHttp and cleared by StartHttp,
 * makes the progress callback abort a transfer in flight. Each call creates and frees its own
 * handle and header list.
 */
#include <curl/curl.h>

#include <atomic>
#include <cstdlib>

#include "online/http.h"

namespace fw {

namespace {

constexpr long ConnectSeconds = 5;
constexpr long WholeCallSeconds = 15;

std::atomic<bool> Abandoned = false;

// A nonzero return makes libcurl abort the transfer, so an abandoned call fails soon after the
// flag is set.
int KeepGoing(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return Abandoned ? 1 : 0; }

size_t KeepBody(char* data, size_t size, size_t count, void* answer) {
    static_cast<HttpAnswer*>(answer)->Body.append(data, size * count);
    // Returning anything but size * count would make libcurl fail the transfer.
    return size * count;
}

// libcurl passes one header line per call. The name is matched case-insensitively, and atoi skips
// the leading space, so "Retry-After: 30" gives 30, while a date value gives 0.
size_t KeepRetryAfter(char* data, size_t size, size_t count, void* answer) {
    const std::string line(data, size * count);
    constexpr std::string_view name = "retry-after:";
    // Strictly longer, so at least one byte follows the name.
    if (line.size() > name.size()) {
        std::string head = line.substr(0, name.size());
        for (char& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (head == name) static_cast<HttpAnswer*>(answer)->RetryAfter = std::atoi(line.c_str() + name.size());
    }
    return size * count;
}

}  // namespace

void StartHttp() {
    Abandoned = false;
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

void AbandonHttp() { Abandoned = true; }

void StopHttp() { curl_global_cleanup(); }

HttpAnswer SendHttp(const HttpCall& call) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.Failure = "the network library could not start";
        return answer;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (!call.Bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + call.Bearer).c_str());
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, call.Url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.Method.c_str());
    // Only POST carries the body; other methods send none.
    if (call.Method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.Body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.Body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Certificates are always checked; a CA of the player's replaces the system's list.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!call.CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, call.CaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, WholeCallSeconds);
    // Timeouts without signals: this runs on a thread of its own.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Without this, libcurl never calls KeepGoing and abandoning has no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, KeepGoing);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, KeepRetryAfter);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        answer.Status = static_cast<int>(status);
    } else {
        // The error buffer's detail is preferred when filled. Status stays 0, and any partial body
        // is dropped, so a failed call never looks like an answer.
        answer.Failure = error[0] != 0 ? error : curl_easy_strerror(result);
        answer.Body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

}  // namespace fw
