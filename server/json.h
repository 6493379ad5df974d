#pragma once
// JSON without exceptions: parsing gives nothing for bad input, writing replaces bytes that are
// not UTF-8, and a field of the wrong type reads as missing.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace fw::server {

inline std::optional<nlohmann::json> ParseObject(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

inline std::optional<std::string> Text(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

inline std::optional<int64_t> Integer(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return it->get<int64_t>();
}

inline std::string Dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fw::server
