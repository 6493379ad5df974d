// The settings panel that slides down over any screen on Tab.
#pragma once

#include <cstdint>
#include <string>

namespace fw {

struct SettingsPanelState {
    int32_t PanelY = -300;
    // Where the shown panel ends, from the top of the screen; 0 while it is hidden.
    int32_t Bottom = 0;
    // 1 while the pointer is the panel's: over the shown panel, or still holding a button pressed
    // there. The screen behind then sees no clicks and no pointer over its things.
    int32_t OwnsPointer = 0;
    int32_t ClickLeft = 0;  // the sample's clicks on the panel
    int32_t ClickRight = 0;
    int32_t Stepping = 0;   // 1 while the panel's step runs: the pointer answers to the panel
    // 1 once the player changed the display settings here: the panel shows the saved settings
    // being edited, no longer the display the command line chose for this run.
    int32_t DisplayEdited = 0;
};
extern SettingsPanelState Panel;

void SettingsPanelStep();
// The frame cycle's sample hands the pointer to the panel while it lies on the panel.
void HandPointerToPanel();
int OptionButton(int index, int x, int y, int iconBase, const std::string& label0,
                 const std::string& label1 = "", const std::string& label2 = "",
                 const std::string& label3 = "", const std::string& label4 = "",
                 const std::string& label5 = "");
int VolumeSlider(int value, int x, int y, const std::string& label);
void BindingButton(int slot, int x, int y);

}  // namespace fw
