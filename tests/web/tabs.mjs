// Tabs of one browser share the player's files: games finished in two and then three tabs at the
// same moment are all kept, and each tab's table takes in the others' games.
//   node tabs.mjs <base url> <folder for the screenshots>
import { check, finish, openBrowser, openGame, playerFolder, press, readText, startPopTheDots, storedText,
         waitForLog, waitForNameEntry } from './kit.mjs';

const [base, shots] = process.argv.slice(2);
const game = 'pop-the-dots';
const scores = `${playerFolder}/042/nuscores.dat`;

const records = text => (text || '').split('\r\n').filter(line => line.length > 0).length - 1;

// From the title through a ten-second game to the name entry, then the name given at once in
// every tab, so that their saves meet.
async function playAtOnce(tabs, names) {
  await Promise.all(tabs.map(async (tab, i) => {
    await startPopTheDots(tab);
    check(await waitForNameEntry(tab), `tab ${names[i]}: the game ends in the name entry`);
    for (let k = 0; k < 10; k++) await press(tab, 'Backspace');
    await tab.keyboard.type(names[i], { delay: 60 });
  }));
  await Promise.all(tabs.map(tab => press(tab, 'Enter')));
  for (const tab of tabs) await waitForNameEntry(tab, false);
  await tabs[0].waitForTimeout(2500);
}

const browser = await openBrowser();
const [a, b] = [await openGame(browser, base, game, browser.pages()[0]), await openGame(browser, base, game)];
for (const tab of [a, b]) check(await waitForLog(tab, 'Finished Loading'), 'a tab starts');

await playAtOnce([a, b], ['Ann', 'Bob']);
check(records(await storedText(a, scores)) === 2, `two tabs at once: both games are stored (${records(await storedText(a, scores))})`);

const c = await openGame(browser, base, game);
check(await waitForLog(c, 'Finished Loading'), 'a third tab starts');
await playAtOnce([a, b, c], ['Ann', 'Bob', 'Cy']);
const stored = await storedText(a, scores);
check(records(stored) === 5, `three tabs at once: all five games are stored (${records(stored)})`);

// The tab that saved first holds the others' games too, in its file and its table.
for (const [tab, name] of [[a, 'A'], [b, 'B'], [c, 'C']]) {
  check(await readText(tab, scores) === stored, `tab ${name} has the others' games`);
}
await a.screenshot({ path: `${shots}/tabs-a-title.png` });

const d = await openGame(browser, base, game);
check(await waitForLog(d, 'Finished Loading'), 'a new tab starts');
await d.waitForTimeout(1500);
await d.screenshot({ path: `${shots}/tabs-new-tab.png` });
check(await readText(d, scores) === stored, 'a new tab shows all five games');
await browser.close();
finish();
