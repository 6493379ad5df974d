// Both ways the browser build draws: WebGL through SDL's OpenGL ES 2 renderer where the browser
// has it, the software renderer where it has not. The log must say which drew, so a silent fall
// back cannot pass for WebGL, and each title must match the desktop build's (desktop-title.png in
// the screenshot folder, from web-test.sh). A WebGL canvas has no 2D context: the page's own
// screenshot is compared. Served cross-origin isolated (the second address), the page loads the
// threaded build, whose software renderer draws on a thread for each processor the browser gives.
//   node renderers.mjs <base url> <folder for the screenshots> <isolated base url>
import { execFileSync } from 'node:child_process';
import { check, finish, openBrowser, openGame, playerFolder, readText, waitForLog } from './kit.mjs';

const [base, shots, isolated] = process.argv.slice(2);

// Two takes of the same title differ by about 7% (web-test.sh); another screen by 27% or more.
function difference(picture) {
  try {
    execFileSync('compare', ['-metric', 'RMSE', `${shots}/desktop-title.png`, picture, '/dev/null'], { stdio: 'pipe' });
    return 0;
  } catch (error) {
    const found = /\(([\d.e-]+)\)/.exec(String(error.stderr));
    return found ? Number(found[1]) : 1;
  }
}

async function title(kind, site, webgl, line, shot) {
  const browser = await openBrowser({ webgl });
  const tab = await openGame(browser, site, 'tippy-toppy-blasty', browser.pages()[0]);
  check(await waitForLog(tab, 'Finished Loading'), `${kind}: start-up and self-test finish`);
  const log = await readText(tab, `${playerFolder}/Debug.txt`) || '';
  const drawn = typeof line === 'function' ? line(await tab.evaluate(() => navigator.hardwareConcurrency)) : line;
  check(log.split(/\r?\n/).includes(`\t${drawn}`), `${kind}: the log says "${drawn}"`);
  if (site === isolated) await threadedBuildServedPacked(tab);
  await tab.waitForTimeout(3500);
  await tab.screenshot({ path: `${shots}/${shot}` });
  const rmse = difference(`${shots}/${shot}`);
  check(rmse < 0.10, `${kind}: the title matches the desktop's (root-mean-square difference ${rmse})`);
  await browser.close();
}

// The threaded build, its wasm sent gzipped: well under half its size.
async function threadedBuildServedPacked(tab) {
  const files = await tab.evaluate(() => performance.getEntriesByType('resource')
    .map(e => ({ name: e.name.split('/').pop(), sent: e.encodedBodySize, size: e.decodedBodySize })));
  const wasm = files.find(f => f.name === 'index-threads.wasm');
  check(wasm && !files.some(f => f.name === 'index.wasm'), 'isolated: the page loads the threaded build');
  check(wasm && wasm.sent < wasm.size * 0.4, `isolated: the wasm comes gzipped (${wasm && wasm.sent} of ${wasm && wasm.size} bytes)`);
}

const software = 'Drawing with the software renderer: the browser gives the page no WebGL';
await title('WebGL', base, true, 'Drawing with OpenGL ES 2: the browser gives the page WebGL', 'webgl-title.png');
await title('software', base, false, software, 'software-title.png');
// A thread for each processor, up to 16, and none beside the page's own on one processor.
await title('threaded software', isolated, false,
            processors => processors > 1 ? `${software}, on ${Math.min(processors, 16)} threads` : software,
            'threaded-software-title.png');
finish();
