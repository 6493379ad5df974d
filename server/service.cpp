/*
 * Backs the service's table cache and metrics: each method takes its own object's mutex, so
 * network threads and workers may call any of them at once. TableCache maps a key to a serialised
 * body, and Drop clears every key of one game and difficulty. Metrics counts requests by route and
 * status, request latencies in fixed buckets, stored posts and refusals by reason. Text writes all
 * of them out in the Prometheus text format.
 */
#include <cstdio>

#include "server/service.h"

namespace fw::server {

bool TableCache::Find(const Key& key, std::string& body) {
    std::lock_guard lock(mutex_);
    auto it = tables_.find(key);
    if (it == tables_.end()) return false;
    // Copied out under the lock, so the caller's body survives a later Keep or Drop.
    body = it->second;
    return true;
}

void TableCache::Keep(const Key& key, const std::string& body) {
    std::lock_guard lock(mutex_);
    tables_[key] = body;
}

void TableCache::Drop(int game, int difficulty) {
    std::lock_guard lock(mutex_);
    // erase returns the next entry, so the scan stays valid while it removes.
    for (auto it = tables_.begin(); it != tables_.end();)
        it = (std::get<0>(it->first) == game && std::get<1>(it->first) == difficulty) ? tables_.erase(it) : ++it;
}

void TableCache::DropAll() {
    std::lock_guard lock(mutex_);
    tables_.clear();
}

void Metrics::Request(std::string_view route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
    std::size_t i = 0;
    while (i < std::size(LatencyBounds) && seconds > LatencyBounds[i]) ++i;
    ++latencyCounts_[i];
    latencySum_ += seconds;
    ++latencyTotal_;
}

void Metrics::Post() {
    std::lock_guard lock(mutex_);
    ++posts_;
}

void Metrics::Refusal(const std::string& reason) {
    std::lock_guard lock(mutex_);
    ++refusals_[reason];
}

std::string Metrics::Text() {
    std::lock_guard lock(mutex_);
    std::string out;
    out += "# HELP scored_requests_total Requests answered, by route and status.\n# TYPE scored_requests_total counter\n";
    for (auto& [key, n] : requests_)
        out += "scored_requests_total{route=\"" + std::string(key.first) + "\",status=\"" + std::to_string(key.second) + "\"} " +
               std::to_string(n) + "\n";
    out += "# HELP scored_request_seconds Time from a request's first byte to its answer.\n"
           "# TYPE scored_request_seconds histogram\n";
    int64_t cumulative = 0;
    char bound[32];
    // Buckets are written cumulatively; the extra last slot has no line of its own and shows only
    // in +Inf, which is the total.
    for (std::size_t i = 0; i < std::size(LatencyBounds); ++i) {
        cumulative += latencyCounts_[i];
        std::snprintf(bound, sizeof bound, "%g", LatencyBounds[i]);
        out += std::string("scored_request_seconds_bucket{le=\"") + bound + "\"} " + std::to_string(cumulative) + "\n";
    }
    out += "scored_request_seconds_bucket{le=\"+Inf\"} " + std::to_string(latencyTotal_) + "\n";
    std::snprintf(bound, sizeof bound, "%.6f", latencySum_);
    out += std::string("scored_request_seconds_sum ") + bound + "\n";
    out += "scored_request_seconds_count " + std::to_string(latencyTotal_) + "\n";
    out += "# HELP scored_posts_total Scores stored.\n# TYPE scored_posts_total counter\n";
    out += "scored_posts_total " + std::to_string(posts_) + "\n";
    out += "# HELP scored_refusals_total Requests refused, by reason.\n# TYPE scored_refusals_total counter\n";
    for (auto& [reason, n] : refusals_)
        out += "scored_refusals_total{reason=\"" + reason + "\"} " + std::to_string(n) + "\n";
    out += "# HELP scored_open_connections Connections open now.\n# TYPE scored_open_connections gauge\n";
    out += "scored_open_connections " + std::to_string(OpenConnections()) + "\n";
    return out;
}

}  // namespace fw::server
