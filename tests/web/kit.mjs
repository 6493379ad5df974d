// What the browser tests share: a Chromium of its own profile, the player's files
// read from a tab, the start-up awaited through the log, and clicks and keys that last a few frames.
import { chromium } from 'playwright-core';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const playerFolder = '/home/web_user/.local/share/fribbleworks';
let failures = 0;

export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

export function finish() {
  process.exit(failures ? 1 : 0);
}

// Tabs in the background keep their timers at full speed: several play at once. By default the
// page has no WebGL, so the software renderer draws and the canvas has a 2D context to read;
// options.webgl gives it SwiftShader's.
export async function openBrowser(options = {}) {
  const profile = options.profile || fs.mkdtempSync(path.join(os.tmpdir(), 'fribbleworks-chromium-'));
  const gpu = options.webgl ? ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'] : ['--disable-gpu', '--disable-3d-apis'];
  return chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // The canvas 800 x 600, above the page's 28-pixel bar of buttons.
    viewport: { width: 800, height: 628 },
    args: ['--no-sandbox', ...gpu, '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
           '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
           '--disable-backgrounding-occluded-windows'],
    ...(options.context || {}),
  });
}

export const readText = (page, file) => page.evaluate(f => {
  try { return new TextDecoder('latin1').decode(Module.FS.readFile(f)); } catch (e) { return null; }
}, file);

export async function waitForLog(page, line, seconds = 60) {
  for (let i = 0; i < seconds * 10; i++) {
    const log = await readText(page, `${playerFolder}/Debug.txt`);
    if (log && log.includes(line)) return true;
    await page.waitForTimeout(100);
  }
  return false;
}

export async function openGame(browser, base, game, page = null) {
  const tab = page || await browser.newPage();
  tab.on('pageerror', error => check(false, `${game}: no error on the page (${error.message})`));
  await tab.goto(`${base}/${game}/`);
  return tab;
}

// The game reads the button as held from one frame to the next: a click lasts a few frames.
export async function click(page, x, y) {
  await page.mouse.move(x, y);
  await page.waitForTimeout(60);
  await page.mouse.down();
  await page.waitForTimeout(120);
  await page.mouse.up();
  await page.waitForTimeout(150);
}

export async function press(page, key) {
  await page.keyboard.down(key);
  await page.waitForTimeout(150);
  await page.keyboard.up(key);
  await page.waitForTimeout(250);
}

// The stored record of a player's file, straight from IndexedDB as the page keeps it.
export const storedText = (page, file) => page.evaluate(f => new Promise(resolve => {
  const open = indexedDB.open('/home/web_user/.local/share', 21);
  open.onerror = () => resolve(null);
  open.onsuccess = () => {
    const get = open.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').get(f);
    get.onsuccess = () => resolve(get.result ? new TextDecoder('latin1').decode(get.result.contents) : null);
    get.onerror = () => resolve(null);
  };
}), file);

// How many canvas pixels pass the colour test (the software renderer's 2D canvas).
export const countColour = (page, test) => page.evaluate(source => {
  const pass = eval(source);
  const canvas = Module.canvas;
  const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  let count = 0;
  for (let i = 0; i < data.length; i += 4) if (pass(data[i], data[i + 1], data[i + 2])) count++;
  return count;
}, test.toString());

// Pop the Dots' name entry, "Enter Your Name" in green, shown (or gone) within the time given: a
// game's ten seconds are frames, and tabs sharing a loaded machine draw fewer of them a second.
export async function waitForNameEntry(page, shown = true, seconds = 180) {
  const green = (r, g, b) => r < 90 && g > 200 && b < 90;
  for (let i = 0; i < seconds * 2; i++) {
    if ((await countColour(page, green) > 300) === shown) return true;
    await page.waitForTimeout(500);
  }
  return false;
}

// The title takes clicks only once its loading time is over, a while after the log's "Finished
// Loading" on a loaded machine: clicked again until its pink "Click to Start" has gone.
const startShown = tab => tab.evaluate(() => {
  const { data } = Module.canvas.getContext('2d').getImageData(170, 450, 200, 50);
  let count = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] > 230 && data[i + 1] > 130 && data[i + 1] < 190 && data[i + 2] > 120 && data[i + 2] < 180) count++;
  }
  return count > 20;
});

// Pop the Dots' title, clicked on its "Click to Start" until the game has begun.
export async function startPopTheDots(tab) {
  for (let i = 0; i < 600 && !await startShown(tab); i++) await tab.waitForTimeout(100);
  for (let tries = 0; tries < 30 && await startShown(tab); tries++) {
    await click(tab, 270, 475);
    await tab.mouse.move(700, 300);
    await tab.waitForTimeout(700);
  }
}
