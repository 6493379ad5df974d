/*
 * Defines the single tables object; Settings and Bindings alias its arrays.
 */
#include "core/settings_tables.h"

namespace fw {

SettingsTables Config;
std::array<int32_t, 100>& Settings = Config.Settings;
std::array<int32_t, 101>& Bindings = Config.Bindings;

}  // namespace fw
