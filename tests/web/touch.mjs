// A phone: 390 x 844 page pixels at three screen pixels each, touch and no keyboard. The canvas
// has the screen's pixels, the picture is centred with its shape kept, taps click, a drag swings
// the gun, and the page's buttons stand in for the keys.
//   node touch.mjs <base url> <folder for the screenshots>
import { check, finish, openBrowser, openGame, playerFolder, readText, waitForLog } from './kit.mjs';

const [base, shots] = process.argv.slice(2);
const [pageW, pageH, ratio] = [390, 844, 3];

// Where the picture lies on the canvas, from its lit pixels, in the canvas's pixels.
const pictureBox = tab => tab.evaluate(() => {
  const canvas = Module.canvas;
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let [left, top, right, bottom] = [canvas.width, canvas.height, -1, -1];
  for (let y = 0; y < canvas.height; y += 2) {
    for (let x = 0; x < canvas.width; x += 2) {
      const i = 4 * (y * canvas.width + x);
      if (data[i] + data[i + 1] + data[i + 2] < 24) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  const box = canvas.getBoundingClientRect();
  return { left, top, right, bottom, width: canvas.width, height: canvas.height,
           box: { x: box.left, y: box.top, w: box.width, h: box.height } };
});

// The page point of a point of the 800 x 600 picture, the picture centred on the canvas.
function pagePoint(at, x, y) {
  const shownW = Math.min(at.width, Math.floor(at.height * 4 / 3));
  const shownH = Math.floor(shownW * 3 / 4);
  const [left, top] = [(at.width - shownW) / 2, (at.height - shownH) / 2];
  return { x: at.box.x + (left + x * shownW / 800) / ratio, y: at.box.y + (top + y * shownH / 600) / ratio };
}

async function tap(tab, point) {
  await tab.touchscreen.tap(point.x, point.y);
  await tab.waitForTimeout(400);
}

async function pressButton(tab, keys) {
  const button = await tab.$(`#key-buttons [data-keys="${keys}"]`);
  const box = await button.boundingBox();
  await tap(tab, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
}

// A finger laid down at from and drawn to to, through the browser's own touch events.
async function drag(tab, from, to) {
  const session = await tab.context().newCDPSession(tab);
  const point = p => [{ x: p.x, y: p.y }];
  await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  for (let step = 1; step <= 10; step++) {
    const p = { x: from.x + (to.x - from.x) * step / 10, y: from.y + (to.y - from.y) * step / 10 };
    await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    await tab.waitForTimeout(40);
  }
  await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await tab.waitForTimeout(400);
}

const browser = await openBrowser({ context: { viewport: { width: pageW, height: pageH }, deviceScaleFactor: ratio,
                                               isMobile: true, hasTouch: true } });
const tab = await openGame(browser, base, 'tippy-toppy-blasty', browser.pages()[0]);
check(await waitForLog(tab, 'Finished Loading'), 'phone: start-up and self-test finish');
await tab.waitForTimeout(3000);
await tab.screenshot({ path: `${shots}/phone-title.png` });

const title = await pictureBox(tab);
check(title.width === Math.floor(title.box.w * ratio) && title.height === Math.floor(title.box.h * ratio),
      `phone: the canvas has the screen's pixels (${title.width}x${title.height} for ${title.box.w}x${title.box.h} page pixels)`);
check(title.box.w === pageW, `phone: the canvas spans the page's width (${title.box.w})`);
const pictureW = title.right - title.left + 2;
const pictureH = title.bottom - title.top + 2;
const middle = (title.top + title.bottom) / 2;
check(pictureW >= title.width * 0.97 && Math.abs(pictureW / pictureH - 4 / 3) < 0.05,
      `phone: the picture fills the width with its shape (${pictureW}x${pictureH} of ${title.width}x${title.height})`);
check(Math.abs(middle - title.height / 2) < title.height * 0.02, `phone: the picture is centred (${middle} of ${title.height})`);

await tap(tab, pagePoint(title, 238, 445));  // "Easy"
await tap(tab, pagePoint(title, 270, 300));  // "Click Here to Start"
await tab.waitForTimeout(1500);
await tab.screenshot({ path: `${shots}/phone-game.png` });
const gunRow = async () => {
  const shot = await tab.screenshot({ clip: { x: 0, y: title.box.y + (title.height / ratio + 292) / 2 - 40, width: pageW, height: 40 } });
  return shot.toString('base64');
};
const before = await gunRow();
await drag(tab, pagePoint(title, 200, 400), pagePoint(title, 600, 400));
const after = await gunRow();
check(before !== after, 'phone: a drag swings the gun');

// Pause from its button, "Quit" tapped: the game is over, and the name entry takes "Enter" from
// its button.
await pressButton(tab, 'pause');
await tab.waitForTimeout(500);
await tab.screenshot({ path: `${shots}/phone-pause.png` });
await tap(tab, pagePoint(title, 102, 310));  // "Quit"
await tab.waitForTimeout(2500);
await tab.screenshot({ path: `${shots}/phone-name.png` });
await pressButton(tab, 'enter');
await tab.waitForTimeout(1500);
await tab.screenshot({ path: `${shots}/phone-hiscores.png` });
const saved = await readText(tab, `${playerFolder}/285/nuscores.dat`);
check(saved !== null && saved.split('\r\n').filter(Boolean).length === 2, 'phone: the game is over and its score saved');

// The settings panel from its button, and the page on its side.
await pressButton(tab, 'settings');
await tab.waitForTimeout(800);
await tab.screenshot({ path: `${shots}/phone-settings.png` });
await pressButton(tab, 'settings');
await tab.setViewportSize({ width: pageH, height: pageW });
await tab.waitForTimeout(1500);
const lying = await pictureBox(tab);
await tab.screenshot({ path: `${shots}/phone-landscape.png` });
check(lying.width === Math.floor(lying.box.w * ratio) && lying.height === Math.floor(lying.box.h * ratio),
      `phone on its side: the canvas follows (${lying.width}x${lying.height} for ${lying.box.w}x${lying.box.h})`);
const lyingW = lying.right - lying.left + 2;
check(lying.bottom - lying.top + 2 >= lying.height * 0.97 && Math.abs((lying.left + lying.right) / 2 - lying.width / 2) < lying.width * 0.02,
      `phone on its side: the picture fills the height, centred (${lyingW}x${lying.bottom - lying.top + 2} of ${lying.width}x${lying.height})`);

// The stand-ins for F8 and Alt+Q from their buttons: the screenshot offered as a download, then the
// exit screen, which a tap leaves, and the page says the game has ended.
const download = tab.waitForEvent('download', { timeout: 10000 }).catch(() => null);
await pressButton(tab, 'screenshot');
const picture = await download;
const pictureName = picture ? picture.suggestedFilename() : '';
check(pictureName.endsWith('.png'), `phone: the Screenshot button offers the picture (${pictureName})`);
await pressButton(tab, 'quit');
await tab.waitForTimeout(1500);
await tap(tab, pagePoint(lying, 400, 300));
let ended = null;
for (let i = 0; i < 100 && ended === null; i++) {
  ended = await tab.evaluate(() => document.body.dataset.ended ?? null);
  if (ended === null) await tab.waitForTimeout(100);
}
await tab.screenshot({ path: `${shots}/phone-ended.png` });
check(ended === '0', `phone: the Quit button leads through the exit screen to the game's end (exit code ${ended})`);
await browser.close();
finish();
