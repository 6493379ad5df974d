// Plays both games of the browser build in headless Chromium, as a player would: mouse clicks
// and keys on the canvas, from the title through a whole game and the name entry to the hiscore
// panel, then a reload, after which the score must still be there.
//   node play.mjs <base url> <folder for the screenshots>
import fs from 'node:fs';
import { check, click, finish, openBrowser, playerFolder, press, readText, waitForLog } from './kit.mjs';

const [base, shots] = process.argv.slice(2);
// The page's width, as kit.mjs opens it.
const width = 800;

// The canvas pixels whose colour passes the test, and where the first bunch of them lies, in the
// page's pixels.
function findColour(page, test) {
  return page.evaluate(source => {
    const pass = eval(source);
    const canvas = Module.canvas;
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let count = 0;
    let first = null;
    for (let y = 0; y < canvas.height; y++) {
      for (let x = 0; x < canvas.width; x++) {
        const i = 4 * (y * canvas.width + x);
        if (!pass(data[i], data[i + 1], data[i + 2])) continue;
        count++;
        if (!first) first = { x, y };
      }
    }
    const box = canvas.getBoundingClientRect();
    const at = first && { x: box.left + (first.x + 6) * box.width / canvas.width,
                          y: box.top + (first.y + 10) * box.height / canvas.height };
    return { count, at };
  }, test.toString());
}

async function startPage(browser, game) {
  const page = browser.pages()[0] || await browser.newPage();
  page.on('pageerror', error => check(false, `${game}: no error on the page (${error.message})`));
  page.on('response', response => {
    if (response.status() >= 400) check(false, `${game}: ${response.url()} answered ${response.status()}`);
  });
  await page.goto(`${base}/${game}/`);
  return page;
}

// What the page around the canvas offers: the download's bar run to its end, the line about sound
// until the first gesture, and a full-screen button that works.
async function checkPage(page, game) {
  const loaded = await page.evaluate(() => {
    const progress = document.getElementById('progress');
    return { max: progress.max, value: progress.value, statusHidden: document.getElementById('status').hidden,
             hint: !document.getElementById('sound-hint').hidden };
  });
  check(loaded.max > 1000 && loaded.value === loaded.max && loaded.statusHidden,
        `${game}: the download's bar ran to its end (${loaded.value} of ${loaded.max} bytes) and went away`);
  check(loaded.hint, `${game}: the page says sound starts with the first click or key`);
  await page.click('#fullscreen');
  await page.waitForTimeout(300);
  const full = await page.evaluate(() => document.fullscreenElement !== null);
  await page.evaluate(() => document.fullscreenElement && document.exitFullscreen());
  await page.waitForTimeout(300);
  const gone = await page.evaluate(() => document.getElementById('sound-hint').hidden);
  check(full && gone, `${game}: the full-screen button takes the page full screen (${full}), the sound line goes with the click (${gone})`);
}

// The gun slides along the bottom opposite the pointer and tilts with it (game/play.cpp): the
// pointer's place, in the page's pixels, whose shot passes through the letter at (x, y).
function aimAt(x, y) {
  const w = 1280;
  const h = 960;
  const scale = w / width;
  const [lx, ly] = [x * scale, y * scale];
  let best = { miss: Infinity, x: 0 };
  for (let mx = 0; mx < w; mx++) {
    const offset = mx - w / 2;
    const gunX = Math.min(Math.max(w / 2 - offset * 1.2, 24), w - 24);
    const angle = Math.min(Math.max(Math.trunc(offset / w * 175), -87), 87) * Math.PI / 180;
    const fromY = h * 0.97 - Math.abs(angle * 180 / Math.PI);
    const miss = Math.abs(gunX + (fromY - ly) * Math.tan(angle) - lx);
    if (miss < best.miss) best = { miss, x: mx };
  }
  return { x: best.x / scale, y: 400 };
}

async function tippyToppyBlasty() {
  const browser = await openBrowser();
  const page = await startPage(browser, 'tippy-toppy-blasty');
  check(await waitForLog(page, 'Finished Loading'), 'Tippy Toppy Blasty: start-up and self-test finish');
  await checkPage(page, 'Tippy Toppy Blasty');
  await page.waitForTimeout(3500);
  // The canvas alone, 800 x 600 as the desktop's window the title is held against.
  await page.locator('#canvas').screenshot({ path: `${shots}/tippy-title.png` });

  // F9 stands in for F12, which the browser keeps: the debug overlay with the frame times.
  await press(page, 'F9');
  await page.waitForTimeout(1500);
  await page.screenshot({ path: `${shots}/tippy-title-overlay.png` });
  await press(page, 'F9');

  // F8 stands in for F11: the screenshot is offered as a download.
  const download = page.waitForEvent('download', { timeout: 10000 }).catch(() => null);
  await press(page, 'F8');
  const picture = await download;
  const name = picture ? picture.suggestedFilename() : '';
  if (picture) await picture.saveAs(`${shots}/tippy-f8-download.png`);
  check(name.endsWith('.png') && fs.statSync(`${shots}/tippy-f8-download.png`).size > 1000,
        `Tippy Toppy Blasty: F8 offers the screenshot as a download (${name})`);

  await click(page, 238, 445);  // "Easy"
  await click(page, 270, 300);  // "Click Here to Start"
  await page.waitForTimeout(1500);
  await page.screenshot({ path: `${shots}/tippy-game.png` });
  const unlit = (r, g, b) => r > 240 && g > 240 && b > 70 && b < 130;
  // A lit letter is drawn at half alpha over the dark green sky: nothing else on the screen has
  // its colour, so letters that merely went (the clock run out, a round finished) are not lit ones.
  const lit = (r, g, b) => r >= 118 && r <= 140 && g >= 58 && g <= 80 && b >= 44 && b <= 62;
  const before = await findColour(page, unlit);
  const litBefore = await findColour(page, lit);
  check(before.count > 0, `Tippy Toppy Blasty: the game shows unlit letters (${before.count} pixels)`);
  // A shot through a lit letter puts it out again, so each shot is followed to its end before the
  // next: a second shot at a letter the first is still flying to would undo it on a slow machine.
  let after = before;
  for (let shot = 0; shot < 8 && after.count >= before.count * 0.6 && after.at; shot++) {
    const aim = aimAt(after.at.x, after.at.y);
    await click(page, aim.x, aim.y);
    const aimedAt = after.count;
    for (let wait = 0; wait < 16 && after.count >= aimedAt; wait++) {
      await page.waitForTimeout(250);
      after = await findColour(page, unlit);
    }
  }
  const litAfter = await findColour(page, lit);
  await page.screenshot({ path: `${shots}/tippy-letters-lit.png` });
  await press(page, 'F9');
  await page.waitForTimeout(1500);
  await page.screenshot({ path: `${shots}/tippy-game-overlay.png` });
  await press(page, 'F9');
  check(after.count < before.count * 0.8 && litAfter.count >= litBefore.count + 40,
        `Tippy Toppy Blasty: clicks fire and light letters (${before.count} -> ${after.count} unlit pixels, ` +
        `${litBefore.count} -> ${litAfter.count} lit)`);

  // Quit from the pause menu: the game is over, with the score it has.
  await press(page, 'Escape');
  await page.waitForTimeout(500);
  await press(page, 'ArrowUp');
  await press(page, 'Space');
  await page.waitForTimeout(2500);
  await nameAndReload(page, 'Tippy Toppy Blasty', 'tippy', '285');
  await browser.close();
}

async function nameAndReload(page, title, shot, folder) {
  for (let i = 0; i < 10; i++) await press(page, 'Backspace');
  await page.keyboard.type('Webtester', { delay: 120 });
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${shots}/${shot}-name.png` });
  await press(page, 'Enter');
  await page.waitForTimeout(1500);
  await page.screenshot({ path: `${shots}/${shot}-hiscores.png` });
  const scores = `${playerFolder}/${folder}/nuscores.dat`;
  const saved = await readText(page, scores);
  check(saved !== null && saved.length > 0, `${title}: the hiscores are saved (${saved && saved.length} bytes)`);

  // At once, with no idle second: a finished save is in IndexedDB already.
  await page.reload();
  check(await waitForLog(page, 'Finished Loading'), `${title}: starts again after the reload`);
  await page.waitForTimeout(3500);
  await page.screenshot({ path: `${shots}/${shot}-after-reload.png` });
  check(saved !== null && await readText(page, scores) === saved, `${title}: the hiscores are the same after the reload`);
}

async function popTheDots() {
  const browser = await openBrowser();
  const page = await startPage(browser, 'pop-the-dots');
  check(await waitForLog(page, 'Finished Loading'), 'Pop the Dots: start-up and self-test finish');
  await page.waitForTimeout(3500);
  await page.screenshot({ path: `${shots}/dots-title.png` });
  await click(page, 270, 475);  // "Click to Start"
  await page.waitForTimeout(800);
  await page.screenshot({ path: `${shots}/dots-game.png` });
  // The dot is the one thing of its colour (255, 220, 80); ten seconds to pop as many as we can.
  const dot = (r, g, b) => r > 245 && g > 205 && g < 235 && b > 60 && b < 100;
  let popped = 0;
  for (let tries = 0; tries < 12; tries++) {
    const target = await findColour(page, dot);
    if (!target.at) break;
    await click(page, target.at.x - 4, target.at.y - 6);
    const now = await findColour(page, dot);
    if (!now.at || now.at.x !== target.at.x || now.at.y !== target.at.y) popped++;
  }
  check(popped > 0, `Pop the Dots: clicks pop dots (${popped})`);
  await page.waitForTimeout(11000);  // the ten seconds run out
  await nameAndReload(page, 'Pop the Dots', 'dots', '042');

  // Escape on the title, then any key on the exit screen: the page says the game has ended.
  await press(page, 'Escape');
  await page.waitForTimeout(1500);
  await press(page, 'Space');
  let ended = null;
  for (let i = 0; i < 100 && ended === null; i++) {
    ended = await page.evaluate(() => document.body.dataset.ended ?? null);
    if (ended === null) await page.waitForTimeout(100);
  }
  await page.screenshot({ path: `${shots}/dots-ended.png` });
  check(ended === '0', `Pop the Dots: leaving the exit screen ends the game on the page (exit code ${ended})`);
  await browser.close();
}

fs.mkdirSync(shots, { recursive: true });
await tippyToppyBlasty();
await popTheDots();
finish();
