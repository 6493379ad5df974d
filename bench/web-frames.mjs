// The title's loop time in headless Chromium: the page's own thread's busy time a frame, while the
// game paces itself at 60 frames a second, and the processor time of the page's processes a frame
// (its workers included), which a loaded machine disturbs less; for the single-threaded build and
// the threaded one (the software renderer in both; the page is isolated or not by the server,
// scripts/serve-web.py). Each starts on a profile of its own, so its self-test's verdict is a
// first run's.
// bench/web-frames.sh runs it beside the desktop build's bench/frames in one go.
//   node bench/web-frames.mjs <single-thread base url> <isolated base url> [WxH] [seconds]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openBrowser, openGame, playerFolder, readText, waitForLog } from '../tests/web/kit.mjs';

const [single, isolated, size = '1920x1080', seconds = '5'] = process.argv.slice(2);
const [width, height] = size.split('x').map(Number);

// Processor seconds used so far by the renderer processes of the browser with this profile.
function pageProcessorTime(profile) {
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter(name => /^\d+$/.test(name))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!command.includes('--type=renderer') || !command.includes(profile)) continue;
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);  // utime, stime
    } catch (error) {
      // a process that ended meanwhile
    }
  }
  return ticks / 100;
}

async function measure(base, what) {
  // The page's bar of buttons lies under the canvas: the canvas gets the size asked.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fribbleworks-bench-'));
  const browser = await openBrowser({ profile, context: { viewport: { width, height: height + 28 } } });
  const tab = await openGame(browser, base, 'tippy-toppy-blasty', browser.pages()[0]);
  if (!await waitForLog(tab, 'Finished Loading', 120)) throw new Error(`${what}: the game did not start`);
  const log = await readText(tab, `${playerFolder}/Debug.txt`) || '';
  const sprites = /Main sprites : \d+/.exec(log);
  const selfTest = `${sprites ? sprites[0] : 'no result'}${log.includes('Lower Limits at 30fps') ? ', called slow' : ''}`;
  await tab.waitForTimeout(4000);  // past the minimum loading time, the title drawn
  await tab.evaluate(() => {
    window.framesShown = 0;
    const show = Module.showFrame;
    Module.showFrame = function () { window.framesShown++; return show.apply(this, arguments); };
  });
  const cdp = await tab.context().newCDPSession(tab);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find(m => m.name === 'TaskDuration').value;
  const busyBefore = await busy();
  const processorBefore = pageProcessorTime(profile);
  const framesBefore = await tab.evaluate(() => window.framesShown);
  await tab.waitForTimeout(Number(seconds) * 1000);
  const frames = await tab.evaluate(() => window.framesShown) - framesBefore;
  const busyMs = (await busy() - busyBefore) * 1000;
  const processorMs = (pageProcessorTime(profile) - processorBefore) * 1000;
  const canvas = await tab.evaluate(() => `${Module.canvas.width}x${Module.canvas.height}`);
  const threads = await tab.evaluate(() => self.crossOriginIsolated ? navigator.hardwareConcurrency : 1);
  console.log(`${what.padEnd(22)} canvas ${canvas}, ${threads} thread(s): ${(frames / Number(seconds)).toFixed(1)} frames/s, ` +
              `page busy ${(busyMs / frames).toFixed(2)} ms a frame (processor ${(processorMs / frames).toFixed(2)} ms); ` +
              `self-test: ${selfTest}`);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

await measure(single, 'single-threaded build');
await measure(isolated, 'threaded build');
