// Both ways the browser build draws: WebGL through SDL's OpenGL ES 2 renderer where the browser
// has it, the software renderer where it has not. The log must say which drew, so a silent fall
// back cannot pass for WebGL, and each title must match the desktop build's (desktop-title.png in
// the screenshot folder, from web-test.sh). A WebGL canvas has no 2D context: the page's own
// screenshot is compared.
//   node renderers.mjs <base url> <folder for the screenshots>
import { execFileSync } from 'node:child_process';
import { check, finish, openBrowser, openGame, playerFolder, readText, waitForLog } from './kit.mjs';

const [base, shots] = process.argv.slice(2);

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

async function title(webgl, line, shot) {
  const browser = await openBrowser({ webgl });
  const tab = await openGame(browser, base, 'tippy-toppy-blasty', browser.pages()[0]);
  const kind = webgl ? 'WebGL' : 'software';
  check(await waitForLog(tab, 'Finished Loading'), `${kind}: start-up and self-test finish`);
  const log = await readText(tab, `${playerFolder}/Debug.txt`) || '';
  check(log.includes(line), `${kind}: the log says "${line}"`);
  await tab.waitForTimeout(3500);
  await tab.screenshot({ path: `${shots}/${shot}` });
  const rmse = difference(`${shots}/${shot}`);
  check(rmse < 0.10, `${kind}: the title matches the desktop's (root-mean-square difference ${rmse})`);
  await browser.close();
}

await title(true, 'Drawing with OpenGL ES 2: the browser gives the page WebGL', 'webgl-title.png');
await title(false, 'Drawing with the software renderer: the browser gives the page no WebGL', 'software-title.png');
finish();
