// Storage that fails the player: site data blocked through Chromium's own settings, a quota used
// up, and a stored hiscore file damaged. The game plays on, says so on screen and on the page, and
// keeps the damaged file aside.
//   node storage.mjs <base url> <folder for the screenshots>
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, finish, openBrowser, openGame, playerFolder, press, readText, startPopTheDots,
         storedText, waitForLog, waitForNameEntry } from './kit.mjs';

const [base, shots] = process.argv.slice(2);
const game = 'pop-the-dots';
const scores = `${playerFolder}/042/nuscores.dat`;

async function playAndName(tab, name) {
  await startPopTheDots(tab);
  check(await waitForNameEntry(tab), `${name}: the game ends in the name entry`);
  for (let i = 0; i < 10; i++) await press(tab, 'Backspace');
  await tab.keyboard.type(name, { delay: 60 });
  await press(tab, 'Enter');
  await waitForNameEntry(tab, false);
  await tab.waitForTimeout(800);
}

const pageNote = tab => tab.evaluate(() => {
  const note = document.getElementById('storage-note');
  return note && !note.hidden ? note.textContent : '';
});

// Site data blocked for every site, as the player sets it in the browser's settings: the
// profile's own preference, read when Chromium starts.
async function blocked() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fribbleworks-blocked-'));
  fs.mkdirSync(`${profile}/Default`);
  fs.writeFileSync(`${profile}/Default/Preferences`,
                   JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }));
  const browser = await openBrowser({ profile });
  const tab = await openGame(browser, base, game, browser.pages()[0]);
  const consoleErrors = [];
  tab.on('console', message => { if (message.type() === 'error') consoleErrors.push(message.text()); });
  check(await waitForLog(tab, 'Finished Loading'), 'blocked: the game starts');
  const refused = await tab.evaluate(() => new Promise(resolve => {
    try {
      const open = indexedDB.open('probe');
      open.onsuccess = () => resolve(false);
      open.onerror = () => resolve(true);
    } catch (e) {
      resolve(true);
    }
  }));
  check(refused, 'blocked: the browser itself refuses the page its storage');
  check((await pageNote(tab)).includes('keeps no files'), `blocked: the page says so ("${await pageNote(tab)}")`);
  await playAndName(tab, 'Blocked');
  await tab.screenshot({ path: `${shots}/storage-blocked-saved.png` });
  const log = await readText(tab, `${playerFolder}/Debug.txt`) || '';
  check(log.includes('could not be written: the browser keeps no files for this page'),
        'blocked: the save is refused with the reason, and so told on the message line');
  check((await readText(tab, scores) || '').split('\r\n').length > 2, 'blocked: the game played and its score is in the table');
  check(consoleErrors.every(text => !text.includes('TypeError')), `blocked: no script error (${consoleErrors.join('; ')})`);
  await browser.close();
}

// The page's quota cut to almost nothing, through Chromium's own storage control.
async function full() {
  const browser = await openBrowser();
  const tab = await openGame(browser, base, game, browser.pages()[0]);
  check(await waitForLog(tab, 'Finished Loading'), 'full: the game starts');
  const session = await browser.newCDPSession(tab);
  await session.send('Storage.overrideQuotaForOrigin', { origin: new URL(base).origin, quotaSize: 1 });
  await playAndName(tab, 'Full');
  await tab.screenshot({ path: `${shots}/storage-full-saved.png` });
  const log = await readText(tab, `${playerFolder}/Debug.txt`) || '';
  check(log.includes("could not be written: the browser's storage for this page is full"),
        'full: the save is refused with the reason');
  check((await pageNote(tab)).includes('full'), `full: the page says so ("${await pageNote(tab)}")`);
  await browser.close();
}

// Garbage in the stored nuscores.dat: the next save keeps it aside whole, as the desktop does, and
// says where.
async function damaged() {
  const browser = await openBrowser();
  const tab = await openGame(browser, base, game, browser.pages()[0]);
  check(await waitForLog(tab, 'Finished Loading'), 'damaged: the game starts');
  await playAndName(tab, 'First');
  const garbage = 'not a hiscore line\r\n\x01\x02garbage\xff\r\n';
  await tab.evaluate(([file, text]) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/home/web_user/.local/share', 21);
    open.onsuccess = () => {
      const store = open.result.transaction(['FILE_DATA'], 'readwrite').objectStore('FILE_DATA');
      const bytes = Uint8Array.from(text, c => c.charCodeAt(0));
      store.put({ timestamp: new Date(), mode: 0o100644, contents: bytes }, file).onsuccess = resolve;
    };
    open.onerror = reject;
  }), [scores, garbage]);
  await tab.reload();
  check(await waitForLog(tab, 'Finished Loading'), 'damaged: starts again over the damaged file');
  check(await readText(tab, scores) === garbage, 'damaged: the damaged file is what the tab read');
  await playAndName(tab, 'Second');
  await tab.screenshot({ path: `${shots}/storage-damaged-saved.png` });
  const log = await readText(tab, `${playerFolder}/Debug.txt`) || '';
  check(log.includes('damaged hiscore lines kept in nuscores.dat.damaged'), 'damaged: the copy aside is told');
  await tab.reload();
  check(await waitForLog(tab, 'Finished Loading'), 'damaged: starts again after the save');
  check(await storedText(tab, `${scores}.damaged`) === garbage, 'damaged: the damaged file is kept aside whole');
  const kept = await readText(tab, scores) || '';
  check(kept.split('\r\n').filter(Boolean).length === 2, 'damaged: the new game is saved over it');
  await browser.close();
}

await blocked();
await full();
await damaged();
finish();
