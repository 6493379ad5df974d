// Waiting in the browser: the page lives only while the program gives the browser its turn, and
// this is where.
#include <emscripten.h>

#include "platform/system/system.h"

namespace fw {

// Once timers nest the browser delays each by 4 ms or more, so the frame's pacing in 1 ms steps
// overshot to 18-20 ms a frame and the self-test called every browser slow. A timer set from a
// message's turn is not nested, so each wait ends with such a turn, and the next one's timer keeps
// to the millisecond; the page sleeps through its waits rather than spinning in turns (a page
// waiting out its frames in turns kept a processor busy). A hidden page's timers the browser
// slows to spare the machine.
EM_ASYNC_JS(void, WaitInPage, (int ms), {
    if (!Module.turns) {
        const channel = new MessageChannel();
        const waiting = [];
        channel.port1.onmessage = () => waiting.shift()();
        Module.turns = () => new Promise(resolve => { waiting.push(resolve); channel.port2.postMessage(0); });
    }
    await new Promise(resolve => setTimeout(resolve, ms));
    await Module.turns();
});

void WaitRealMillis(int ms) {
    WaitInPage(ms);
}

}  // namespace fw
