/*
 * Placeholder bodies: the panel step does nothing, OptionButton always returns 0 and VolumeSlider
 * returns the value it was given.
 */
#include "config/settings_menu.h"

SettingsPanelState Panel;

void SettingsPanelStep() {}

int OptionButton(int, int, int, int, const std::string&, const std::string&, const std::string&,
                 const std::string&, const std::string&, const std::string&) {
    return 0;
}

int VolumeSlider(int value, int, int, const std::string&) { return value; }

void BindingButton(int, int, int) {}
