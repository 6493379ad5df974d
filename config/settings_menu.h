// The settings panel that slides down over any screen on Tab.
#pragma once

#include <cstdint>
#include <string>

struct SettingsPanelState {
    int32_t PanelY = -300;
};
extern SettingsPanelState Panel;

void SettingsPanelStep();
// The labels after label0 default to empty strings, so a caller passes only as many labels as the
// button has options.
int OptionButton(int index, int x, int y, int iconBase, const std::string& label0,
                 const std::string& label1 = "", const std::string& label2 = "",
                 const std::string& label3 = "", const std::string& label4 = "",
                 const std::string& label5 = "");
// Takes the current value and returns the one to keep; the body shown hands the value back
// unchanged.
int VolumeSlider(int value, int x, int y, const std::string& label);
void BindingButton(int slot, int x, int y);
