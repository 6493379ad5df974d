// The example game of the browser build against the real score server, on another port than the
// page and so on another origin, in headless Chromium: a player registers through the online
// panel, plays a game and names it, and the game reaches the server's world table under the
// account registered.
// The page is a host's copy of the build's, naming the server in its "score-server" meta tag, served
// from a folder of its own on a port of its own.
//   node online.mjs <build-web folder> <folder for the screenshots> <score server binary> <games file>
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, click, finish, openBrowser, playerFolder, press, readText, startPopTheDots, waitForLog,
         waitForNameEntry } from './kit.mjs';

const [web, shots, scored, games] = process.argv.slice(2);
const user = 'Web Player';

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

async function until(test, seconds) {
  for (let i = 0; i < seconds * 10; i++) {
    const value = await test();
    if (value) return value;
    await sleep(100);
  }
  return null;
}

// The host's site: the build's files, linked, and its own index.html, written once the score
// server's address is known.
async function startSite() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'fribbleworks-site-'));
  const game = path.join(folder, 'pop-the-dots');
  fs.mkdirSync(game);
  const built = path.resolve(web, 'pop-the-dots');
  for (const name of fs.readdirSync(built)) {
    if (name !== 'index.html') fs.symlinkSync(path.join(built, name), path.join(game, name));
  }
  // Served cross-origin isolated, as a host that wants the threaded build does: the page must
  // still reach a score server on another origin.
  const child = spawn(path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../scripts/serve-web.py'),
                      ['--port', '0', folder], { stdio: ['ignore', 'pipe', 'ignore'] });
  let said = '';
  child.stdout.on('data', data => { said += data; });
  const port = await until(() => Number((said.match(/^(\d+)\n/) || [])[1]) || null, 10);
  if (!port) throw new Error('the page\'s server did not report its port');
  const nameServer = url => fs.writeFileSync(path.join(game, 'index.html'),
    fs.readFileSync(path.join(built, 'index.html'), 'utf8')
      .replace('<meta name="score-server" content="">', `<meta name="score-server" content="${url}">`));
  return { child, folder, base: `http://127.0.0.1:${port}`, nameServer };
}

// The server on a free port of its own, with a store in a scratch folder, allowing the page's origin.
async function startServer(base) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'fribbleworks-online-'));
  const origin = new URL(base).origin;
  const child = spawn(scored, ['--store', `sqlite:${folder}/scores.db`, '--listen', '127.0.0.1:0', '--games', games,
                               '--port-file', `${folder}/port`, '--access-log', 'off', '--allow-origin', origin],
                      { stdio: ['ignore', 'inherit', 'inherit'] });
  const port = await until(() => {
    try { return Number(fs.readFileSync(`${folder}/port`, 'utf8')) || null; } catch (e) { return null; }
  }, 10);
  if (!port) throw new Error('the score server did not report its port');
  return { child, folder, url: `http://127.0.0.1:${port}` };
}

// Where the game's logical 1280 x 960 screen lies on the page: centred in the canvas, its shape
// kept, the canvas above the page's bar of buttons.
let picture;
async function findPicture(page) {
  const box = await page.evaluate(() => {
    const { left, top, width, height } = Module.canvas.getBoundingClientRect();
    return { left, top, width, height };
  });
  const scale = Math.min(box.width / 1280, box.height / 960);
  picture = { left: box.left + (box.width - 1280 * scale) / 2, top: box.top + (box.height - 960 * scale) / 2, scale };
}

// A place on the game's logical screen, in the page's pixels.
const at = (x, y) => ({ x: picture.left + x * picture.scale, y: picture.top + y * picture.scale });

// How many pure white pixels the canvas has around a place on the page (800 x 600, ratio 1).
const whiteAround = (page, x, y) => page.evaluate(([x, y]) => {
  const { data } = Module.canvas.getContext('2d').getImageData(Math.round(x) - 40, Math.round(y) - 14, 80, 28);
  let count = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] > 240 && data[i + 1] > 240 && data[i + 2] > 240) count++;
  return count;
}, [x, y]);

// Where the first pixel of the dot's colour is, in the page's pixels.
function findDot(page) {
  return page.evaluate(() => {
    const canvas = Module.canvas;
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
      if (!(r > 245 && g > 205 && g < 235 && b > 60 && b < 100)) continue;
      const box = canvas.getBoundingClientRect();
      const x = (i / 4) % canvas.width;
      const y = Math.floor(i / 4 / canvas.width);
      return { x: box.left + (x + 2) * box.width / canvas.width, y: box.top + (y + 4) * box.height / canvas.height };
    }
    return null;
  });
}

// Dots popped for ten seconds, then the name typed at the name entry.
async function playAndName(tab, name) {
  let popped = 0;
  for (let tries = 0; tries < 12; tries++) {
    const dot = await findDot(tab);
    if (!dot) break;
    await click(tab, dot.x, dot.y);
    popped++;
  }
  // The game's ten seconds are frames: on a loaded machine they take longer.
  check(await waitForNameEntry(tab), `${name}: the game ends in the name entry`);
  for (let i = 0; i < 10; i++) await press(tab, 'Backspace');
  await tab.keyboard.type(name, { delay: 100 });
  await press(tab, 'Enter');
  return popped;
}

const site = await startSite();
const base = site.base;
const server = await startServer(base);
site.nameServer(server.url);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fribbleworks-chromium-'));
const browser = await openBrowser({ profile });
try {
  const page = browser.pages()[0] || await browser.newPage();
  page.on('pageerror', error => check(false, `no error on the page (${error.message})`));
  // A link cannot name another server: the page's own meta tag is the one used.
  await page.goto(`${base}/pop-the-dots/?score-server=http://127.0.0.1:9`);
  const log = () => readText(page, `${playerFolder}/Debug.txt`);
  check(await until(async () => (await log() || '').includes('Finished Loading'), 60), 'the game starts');
  check(await page.evaluate(() => self.crossOriginIsolated &&
                            performance.getEntriesByType('resource').some(e => e.name.endsWith('/index-threads.wasm'))),
        'the isolated page runs the threaded build');
  await findPicture(page);
  const second = await browser.newPage();
  await second.goto(`${base}/pop-the-dots/`);
  check(await waitForLog(second, 'Finished Loading'), 'a second tab starts');
  await page.bringToFront();
  const named = await log();
  check(named.includes(`Score server: ${server.url}`) && !named.includes('127.0.0.1:9\n'),
        'the host\'s page names the score server, a link does not');

  // The side panel's second heading, then its "Register" (the panel is 415 wide at this size).
  const online = at(1280 - 5 - 415 + 415 * 3 / 4, 231 - 10 - 12);
  // The title takes clicks a moment after the log's "Finished Loading": clicked again until the
  // heading is drawn at full white, as a chosen one is.
  // The score server stopped, not gone, so the panel's request for the table hangs: the game
  // keeps putting frames on the page meanwhile.
  await page.evaluate(() => {
    window.framesShown = 0;
    const show = Module.showFrame;
    Module.showFrame = function (...frame) { window.framesShown++; return show.apply(this, frame); };
  });
  let tableAsked = false;
  const asked = request => { if (request.url().includes('/v1/tables/')) tableAsked = true; };
  page.on('request', asked);
  server.child.kill('SIGSTOP');
  let chosen = false;
  for (let tries = 0; tries < 10 && !chosen; tries++) {
    await click(page, online.x, online.y);
    // The pointer, drawn white, out of the way of the heading.
    await page.mouse.move(online.x, online.y + 200);
    await page.waitForTimeout(500);
    chosen = await whiteAround(page, online.x, online.y) > 20;
  }
  check(chosen, 'a click on "Online" shows the world table');
  const framesBefore = await page.evaluate(() => window.framesShown);
  await page.waitForTimeout(3000);
  const framesWhileHung = await page.evaluate(() => window.framesShown) - framesBefore;
  server.child.kill('SIGCONT');
  page.off('request', asked);
  check(tableAsked && framesWhileHung >= 10,
        `frames keep coming while the table's request hangs (${tableAsked ? 'asked' : 'not asked'}, ${framesWhileHung} frames in 3 s)`);
  await page.waitForTimeout(1000);
  await page.screenshot({ path: `${shots}/online-panel-guest.png` });
  // The page's own buttons lie under the canvas, over none of the panel's last line.
  check(await page.evaluate(() => document.getElementById('fullscreen').getBoundingClientRect().top >=
                                  Module.canvas.getBoundingClientRect().bottom),
        'the page\'s buttons cover nothing of the game');
  const register = at(1276 - 25, 950 - 28 + 8);
  await click(page, register.x, register.y);
  await page.waitForTimeout(500);
  await page.keyboard.type(user, { delay: 80 });
  await press(page, 'Enter');
  await page.keyboard.type('a browser password', { delay: 60 });
  await page.screenshot({ path: `${shots}/online-register.png` });
  await press(page, 'Enter');
  const account = await until(async () => {
    const answer = await fetch(`${server.url}/v1/accounts/login`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: user, password: 'a browser password' }) });
    return answer.status === 200 ? (await answer.json()).account : null;
  }, 20);
  check(account !== null, `the page registered "${user}" on the score server`);
  await page.waitForTimeout(1500);
  await page.screenshot({ path: `${shots}/online-panel-registered.png` });

  // A game of ten seconds, then its name: it goes to the server with the page's ticket.
  await startPopTheDots(page);
  const popped = await playAndName(page, 'Webtester');
  const tableRows = async () => {
    const answer = await fetch(`${server.url}/v1/tables/42/0/all`);
    return answer.status === 200 ? (await answer.json()).rows : [];
  };
  const rows = await until(async () => { const r = await tableRows(); return r.length > 0 ? r : null; }, 30);
  check(rows !== null && rows.length === 1, `the game reached the world table once (${popped} clicks)`);
  check(rows !== null && rows[0].account_name === user && rows[0].name === 'Webtester' && rows[0].unverified === false,
        `it is the registered player's, named and verified (${rows && JSON.stringify(rows[0])})`);
  await page.waitForTimeout(3000);
  await page.screenshot({ path: `${shots}/online-panel-posted.png` });
  const outbox = await readText(page, `${playerFolder}/042/nuscores.out`);
  check(outbox !== null, 'the outbox is kept with the other files');

  // The second tab, open on the title since before the registration, plays under the login the
  // first one made: its game reaches the table under the registered account, not a guest's. The
  // player looks at the tab they play in (a hidden tab's timers are the browser's to slow down).
  await second.bringToFront();
  await startPopTheDots(second);
  await playAndName(second, 'Second Tab');
  const secondRow = await until(async () => (await tableRows()).find(row => row.name === 'Second Tab'), 30);
  await second.screenshot({ path: `${shots}/online-second-tab.png` });
  check(secondRow && secondRow.account_name === user,
        `a second tab's game goes under the login the first tab made (${secondRow && secondRow.account_name})`);
} finally {
  await browser.close();
  server.child.kill('SIGKILL');
  site.child.kill('SIGKILL');
  fs.rmSync(site.folder, { recursive: true, force: true });
  fs.rmSync(server.folder, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
}
finish();
