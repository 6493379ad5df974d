// The framework's icon strip, Files/Common/icons.png: 16 x 16 cells, eight to a row, loaded crisp
// as Assets.IconStrip and smooth as Assets.IconStripSoft. What each frame shows.
#pragma once

namespace fw {

enum IconFrame : int {
    ParticleIcon = 0,
    KeyIcon = 3,         // a key: a binding to a key, or none
    GraphDotIcon = 7,    // a round dot: a game on the hiscore graph
    HatIcon = 8,
    AxisIcon = 9,
    ButtonIcon = 10,
    SquareScreenIcon = 11,
    WideScreenIcon = 12,
    WindowIcon = 13,
    FullScreenIcon = 14,
    ThreeBarsIcon = 18,  // renderers, best first
    TwoBarsIcon = 19,
    OneBarIcon = 20,
    TrackLeftIcon = 21,  // a volume slider's track and knob
    TrackRightIcon = 22,
    KnobIcon = 23,
    FirstSpeakerIcon = 24,
    PointerIcon = 63,
};

}  // namespace fw
