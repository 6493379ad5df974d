// Waiting in the browser: the page lives only while the program gives the browser its turn, and
// this is where.
#include <emscripten.h>

#include "platform/system/system.h"

namespace fw {

// Once timers nest the browser delays each by 4 ms or more, so the frame's pacing in 1 ms steps
// overshot to 18-20 ms a frame and the self-test called every browser slow. The last few
// milliseconds go in turns given through a message, which nothing delays; the page still draws
// between turns. A hidden page keeps plain timers, which the browser slows to spare the machine.
EM_ASYNC_JS(void, WaitInPage, (int ms), {
    const end = performance.now() + ms;
    if (document.hidden || ms > 6) await new Promise(resolve => setTimeout(resolve, document.hidden ? ms : ms - 5));
    if (!Module.turns) {
        const channel = new MessageChannel();
        const waiting = [];
        channel.port1.onmessage = () => waiting.shift()();
        Module.turns = () => new Promise(resolve => { waiting.push(resolve); channel.port2.postMessage(0); });
    }
    do await Module.turns(); while (performance.now() < end);
});

void WaitRealMillis(int ms) {
    WaitInPage(ms);
}

}  // namespace fw
