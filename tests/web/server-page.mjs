// The score server's public pages in headless Chromium with scripts off, as a player sees them on
// a phone and on a desktop: the real server on a scratch SQLite store, scores posted over HTTP
// first; the index, a table and its next page, another period and difficulty, a player's chart.
//   node server-page.mjs <fribbleworks-scored> <games.conf> <folder for the screenshots>
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [binary, games, shots] = process.argv.slice(2);
if (!binary || !games || !shots) {
  console.error('usage: node server-page.mjs <fribbleworks-scored> <games.conf> <folder for the screenshots>');
  process.exit(2);
}
const Tippy = 285;
const Dots = 42;
const views = [{ name: 'phone', width: 390, height: 844 }, { name: 'desktop', width: 1280, height: 800 }];
let failures = 0;

function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

async function startServer(scratch) {
  const portFile = path.join(scratch, 'port');
  const log = fs.openSync(path.join(shots, 'server-page-scored.log'), 'w');
  const child = spawn(binary, ['--store', `sqlite:${scratch}/scores.db`, '--listen', '127.0.0.1:0', '--games', games,
                               '--port-file', portFile, '--test-clock'], { stdio: ['ignore', log, log] });
  let exited = false;
  child.on('exit', () => { exited = true; });
  child.on('error', () => { exited = true; });
  for (let i = 0; i < 200 && !exited; i++) {
    if (fs.existsSync(portFile)) return { child, base: `http://127.0.0.1:${fs.readFileSync(portFile, 'utf8').trim()}` };
    await sleep(50);
  }
  child.kill('SIGKILL');
  throw new Error(`the server did not start; see ${shots}/server-page-scored.log`);
}

async function call(base, method, target, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(base + target, { method, headers, body: body && JSON.stringify(body) });
  const text = await res.text();
  if (res.status >= 300) throw new Error(`${method} ${target}: ${res.status} ${text}`);
  return JSON.parse(text);
}

let keys = 0;
// Games are started first, the clock moved past their shortest play, then their scores posted.
async function play(base, player, game, difficulty, scores, typed) {
  const tickets = [];
  for (const _ of scores) tickets.push((await call(base, 'POST', '/v1/runs', { game, difficulty }, player.token)).ticket);
  await call(base, 'POST', '/v1/test/clock', { advance_s: 30 });
  for (const [i, score] of scores.entries()) {
    await call(base, 'POST', '/v1/scores', { game, difficulty, score, played_ms: 60000, name: typed, ticket: tickets[i],
                                             key: `pagekey${++keys}x0000` }, player.token);
  }
}

async function seed(base) {
  const players = {};
  for (const name of ['Alice', 'Bob.Blaster', 'Carol_7', 'Dee Dee']) {
    const r = await call(base, 'POST', '/v1/accounts/register', { name, password: 'correct horse' });
    players[name] = { token: r.token, id: r.account.id };
  }
  // Thirty scores on Easy a week ago, two of them tied: more than one page of 25.
  await play(base, players.Alice, Tippy, 0, [12000, 48000, 31000, 77000, 5000, 64000, 23000, 90000, 15000, 41000], 'ALICE');
  await play(base, players['Bob.Blaster'], Tippy, 0, [33000, 52000, 18000, 70000, 26000, 61000, 9000, 45000, 38000, 56000], 'BOB');
  await play(base, players.Carol_7, Tippy, 0, [14000, 47000, 29000, 68000, 8000, 59000, 21000, 36000, 50000, 41000], 'CAROL');
  await call(base, 'POST', '/v1/test/clock', { advance_s: 8 * 86400 });
  // A week on, the sessions have ended: everyone signs in again.
  for (const [name, player] of Object.entries(players))
    player.token = (await call(base, 'POST', '/v1/accounts/login', { name, password: 'correct horse' })).token;
  // Today: two on Easy, one on Really Hard, one on the other game; a long typed name, one to escape.
  await play(base, players['Dee Dee'], Tippy, 0, [99000, 1234567], 'DEE <b>DEE</b>');
  await play(base, players['Dee Dee'], Tippy, 2, [4321000], 'A VERY LONG NAME TYPED');
  await play(base, players.Alice, Dots, 0, [640], 'ALICE');
  // Posted with no ticket: shown as unverified.
  await call(base, 'POST', '/v1/scores', { game: Tippy, difficulty: 0, score: 20000, played_ms: 60000, name: 'OFFLINE',
                                           key: 'pagekeyoffline0000' }, players.Carol_7.token);
  return players;
}

// The table's rows as the page shows them: rank, name, score, date.
const tableRows = page => page.locator('table tr').evaluateAll(rows =>
  rows.slice(1).map(r => [...r.querySelectorAll('td')].map(td => td.textContent.trim())));

async function fitsWidth(page, view, what) {
  const { scroll, client } = await page.evaluate(() =>
    ({ scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
  check(scroll <= client, `${view.name}: ${what} fits ${view.width} px without scrolling sideways (${scroll} px)`);
}

// A date or a score broken over two lines reads as two values.
async function numbersOnOneLine(page, view, what) {
  const broken = await page.locator('td.d, td.n').evaluateAll(cells => cells.filter(cell => {
    const range = document.createRange();
    range.selectNodeContents(cell);
    return range.getClientRects().length > 1;
  }).map(cell => cell.textContent));
  check(broken.length === 0, `${view.name}: ${what} keeps each date and score on one line (${broken.join(', ')})`);
}

const marked = page => page.locator('nav a[aria-current]').allTextContents();

async function shoot(page, view, what) {
  await page.screenshot({ path: path.join(shots, `server-${what}-${view.name}.png`), fullPage: true });
}

async function visit(browser, base, view, players) {
  const context = await browser.newContext({ viewport: { width: view.width, height: view.height }, javaScriptEnabled: false });
  const page = await context.newPage();
  const at = `${view.name} ${view.width}x${view.height}`;

  await page.goto(`${base}/`);
  check(await page.locator('h1').textContent() === 'Score tables', `${at}: the index is titled`);
  check(await page.locator('h2').allTextContents().then(t => t.join('|')) === 'Tippy Toppy Blasty|Pop the Dots',
        `${at}: the index lists both games`);
  check(await page.locator('a[href^="/tables/"]').count() === 12, `${at}: every difficulty links its three periods`);
  await fitsWidth(page, view, 'the index');
  await shoot(page, view, 'index');

  await page.locator('li', { hasText: 'Easy' }).first().getByRole('link', { name: 'all time', exact: true }).click();
  check(page.url() === `${base}/tables/${Tippy}/0/all`, `${at}: the index leads to Easy, all time`);
  const first = await tableRows(page);
  check(first.length === 25, `${at}: the first page holds 25 rows (${first.length})`);
  check(first[0][0] === '1' && first[0][2] === '1234567',
        `${at}: the best score leads (${first[0]})`);
  check(first.every((r, i) => i === 0 || Number(r[2]) <= Number(first[i - 1][2])), `${at}: scores fall down the page`);
  check(await page.getByRole('link', { name: 'First page' }).count() === 0, `${at}: the first page links to no first page`);
  check(await page.getByText('DEE <b>DEE</b>').count() === 2 && await page.locator('td b').count() === 0,
        `${at}: a typed name shows as typed, its markup as text`);
  check((await marked(page)).join('|') === 'Easy|all time', `${at}: the shown difficulty and period are marked`);
  await fitsWidth(page, view, 'a table');
  await numbersOnOneLine(page, view, 'a table');
  await shoot(page, view, 'table');

  await page.getByRole('link', { name: 'Next page' }).click();
  const second = await tableRows(page);
  const all = [...first, ...second];
  check(second.length === 8, `${at}: the next page holds the other 8 rows (${second.length})`);
  check(all.every((r, i) => r[0] === String(i + 1) || r[2] === all[i - 1][2]), `${at}: ranks run on across the pages`);
  check(new Set(all.map(r => r.join('|'))).size === 33, `${at}: no row repeats across the pages`);
  check(await page.getByRole('link', { name: 'Next page' }).count() === 0, `${at}: the last page has no next page`);
  check(await page.getByRole('link', { name: 'First page' }).count() === 1, `${at}: a later page links back to the first`);
  check(await page.getByText('unverified').count() === 1, `${at}: the score with no ticket is marked unverified`);
  await shoot(page, view, 'table-page2');

  await page.getByRole('navigation').getByRole('link', { name: 'today', exact: true }).click();
  const today = await tableRows(page);
  check(page.url() === `${base}/tables/${Tippy}/0/today` && today.length === 3,
        `${at}: today holds only today's three scores (${today.length})`);
  await shoot(page, view, 'table-today');

  await page.getByRole('navigation').getByRole('link', { name: 'Really Hard', exact: true }).click();
  await page.getByRole('navigation').getByRole('link', { name: 'this week', exact: true }).click();
  const hard = await tableRows(page);
  check(page.url() === `${base}/tables/${Tippy}/2/week` && hard.length === 1 && hard[0][2] === '4321000',
        `${at}: Really Hard this week, reached from the table's own links, holds its one score`);
  check((await marked(page)).join('|') === 'Really Hard|this week', `${at}: the marks follow`);
  check((await page.locator('h1').textContent()).includes('Really Hard'), `${at}: the title names the difficulty`);
  await fitsWidth(page, view, 'a table with a long name');
  await numbersOnOneLine(page, view, 'a table with a long name');
  await shoot(page, view, 'table-hard');

  await page.getByRole('link', { name: 'A VERY LONG NAME TYPED' }).click();
  check(page.url() === `${base}/players/${players['Dee Dee'].id}`, `${at}: a row links to the player's page`);
  check(await page.locator('h1').textContent() === 'Dee Dee', `${at}: the player's page is titled with the account`);
  const points = await page.locator('svg polyline').getAttribute('points');
  check(points && points.trim().split(/\s+/).length === 3, `${at}: the chart draws the player's three scores`);
  const chart = await page.locator('svg').boundingBox();
  check(chart && chart.width > 0.8 * Math.min(view.width, 640) && chart.height > 50,
        `${at}: the chart is drawn at a readable size (${chart && Math.round(chart.width)}x${chart && Math.round(chart.height)})`);
  check((await tableRows(page)).length === 3, `${at}: the player's page lists three scores`);
  await fitsWidth(page, view, "a player's page");
  await numbersOnOneLine(page, view, "a player's page");
  await shoot(page, view, 'player');
  await context.close();
}

fs.mkdirSync(shots, { recursive: true });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'scored-page-'));
const { child, base } = await startServer(scratch);
let browser = null;
try {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const players = await seed(base);
  for (const view of views) await visit(browser, base, view, players);
} catch (e) {
  check(false, `the pages: ${e.message}`);
} finally {
  if (browser) await browser.close();
  child.kill('SIGKILL');
  fs.rmSync(scratch, { recursive: true, force: true });
}
console.log(failures ? `${failures} checks failed` : 'the score server\'s pages pass');
process.exit(failures ? 1 : 0);
