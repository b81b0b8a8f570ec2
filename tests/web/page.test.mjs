// page.test.mjs: the page in headless Chromium, as a user meets it: the loading message and
// the title, keys of the line editor, an answer with its list drawn cell for cell as the
// terminal build draws it, the printer panel and its saved file, the pause key, Ctrl+Break,
// the ends and the next run, a data file of the user's, paste, and the page served over HTTP.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';

import {cursorOf, hitKeyUntilEnd, kPage, kSourceDir, openPage, screenCells, screenText, startAtPrompt, startBrowser, terminalPrintout,
        terminalScreen, type, waitForEnd, waitForFile, waitForPrompts, waitForRow, waitForScreen} from './browser.mjs';

let chromium;
before(async () => { chromium = await startBrowser(); });
after(async () => { await chromium.close(); });

const kTitle = 'CRITTER BREEDING COMPATABILITY INDEX';
const kListHead = 'Your Kindlekin  can be bred with the following CRITTER:';
const kPrintoutQuestion = 'Would you like a printout (y/n)?';
const kPrompt = 'to breed, and press Enter. 252 to quit. ';

// A blank cell shows its background only: the colour its character would have had is
// nothing a terminal keeps, so the comparison leaves it out.
function shown(cell) {
  return cell[0] === 32 || cell[0] === 0xA0 ? [32, null, cell[2], 0] : cell;
}

test('the loading message, then the framed title in yellow and the first question', async () => {
  const page = await openPage(chromium.browser);
  await waitForRow(page, 'Loading program, please wait...');
  const text = await waitForRow(page, 'to breed, and press Enter. 252 to quit.');
  const rows = text.split('\n');
  assert.equal(rows.length, 25);
  assert.ok(rows.every((r) => r.length === 80), 'every row is 80 cells');
  assert.equal(rows[1], ' '.repeat(21) + kTitle + ' '.repeat(23));
  const cells = await screenCells(page);
  assert.deepEqual(cells[1][21], [kTitle.codePointAt(0), 14, 0, 0]);
  assert.deepEqual(cells[4][0], ['P'.codePointAt(0), 7, 0, 0]);
  assert.deepEqual(await cursorOf(page), {row: 6, column: 41, visible: true, shape: 'underline'});
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the line editor\'s keys: cursor moves, deletions, insert mode and its cursor, the key labels', async () => {
  const page = await startAtPrompt(chromium.browser);
  await type(page, '52');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('Delete');   // "2"
  await page.keyboard.press('End');
  await type(page, '9');                 // "29"
  await page.keyboard.press('Backspace');  // "2"
  await page.keyboard.press('Home');
  await page.keyboard.press('Insert');
  await waitForScreen(page, 'insert mode', () => document.getElementById('cursor').dataset.shape === 'half-block');
  await type(page, '1');                 // "12"
  await page.keyboard.press('Insert');
  await waitForScreen(page, 'overwrite mode', () => document.getElementById('cursor').dataset.shape === 'underline');
  await page.keyboard.press('Escape');   // the whole line gone
  await type(page, '2');
  await page.keyboard.press('Tab');      // blanks up to column 8 of the entry
  await page.keyboard.press('Home');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyE');     // Ctrl+E: deletes to the end
  await page.keyboard.up('Control');
  await type(page, '25');
  await waitForRow(page, kPrompt + '25');
  await page.keyboard.press('Enter');
  await waitForRow(page, kListHead);
  // Ctrl+T from the on-page strip shows the key labels on the bottom row, again hides them.
  const bottom = async () => (await screenText(page)).split('\n')[24].trim();
  await page.click('#keys button[data-key="ctrl-t"]');
  await waitForScreen(page, 'the key labels', (t) => t.split('\n')[24].trim() !== '');
  assert.notEqual(await bottom(), '');
  await page.click('#keys button[data-key="ctrl-t"]');
  await waitForScreen(page, 'no key labels', (t) => t.split('\n')[24].trim() === '');
  await page.close();
});

test('an answer with its list, cell for cell as the terminal build draws it', async () => {
  const page = await startAtPrompt(chromium.browser);
  await type(page, '25\r');
  await waitForRow(page, kPrintoutQuestion);
  const terminal = terminalScreen([['25\\r', kPrintoutQuestion]]);
  const cells = await screenCells(page);
  for (let r = 0; r < 25; ++r) {
    assert.deepEqual(cells[r].map(shown), terminal.rows[r].map(shown), `row ${r + 1}`);
  }
  assert.deepEqual(await cursorOf(page), terminal.cursor);
  await page.close();
});

test('a printout shows in the printer panel, and the saved file holds the printer\'s bytes', async () => {
  const page = await startAtPrompt(chromium.browser);
  await type(page, '25\r');
  await waitForRow(page, kPrintoutQuestion);
  await type(page, 'y\r');
  await page.waitForFunction((head) => document.getElementById('paper').textContent.includes(head), {timeout: 10000}, kListHead);
  await waitForPrompts(page, 2);
  await type(page, '252\r');
  assert.equal(await waitForEnd(page), '0');
  await page.waitForSelector('#paper .page-end', {timeout: 10000});
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'nestmate-download-'));
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.click('#save-printout');
    const saved = path.join(downloads, 'nestmate.prn');
    await waitForFile(saved);
    const want = terminalPrintout('25\r\ny\r\n252\r\n');
    assert.ok(want.includes(Buffer.from('\r\n')) && want.includes(Buffer.from('\f')));
    assert.deepEqual(fs.readFileSync(saved), want);
  } finally {
    fs.rmSync(downloads, {recursive: true, force: true});
  }
  await page.close();
});

test('the pause key holds an entry until one more key, which is dropped: from the keyboard and the strip', async () => {
  const page = await startAtPrompt(chromium.browser);
  await page.keyboard.press('Pause');
  await type(page, '925\r');
  await waitForRow(page, kListHead);
  await waitForRow(page, kPrintoutQuestion);
  await type(page, 'n\r');
  await waitForPrompts(page, 2);
  await page.click('#keys button[data-key="pause"]');
  await type(page, '830\r');
  const text = await waitForScreen(page, 'the answer for 30', (t) => /can't be bred\./.test(t));
  assert.match(text, /252 to quit\. 30 *\n/);
  await page.close();
});

test('Ctrl+Break empties what was typed and ends the run with *Break* at the next entry', async () => {
  for (const how of ['keyboard', 'strip']) {
    const page = await startAtPrompt(chromium.browser);
    await type(page, '25');
    if (how === 'keyboard') {
      await page.keyboard.down('Control');
      await page.keyboard.press('Pause');
      await page.keyboard.up('Control');
    } else {
      await page.click('#keys button[data-key="break"]');
    }
    await waitForScreen(page, '*Break*', (t) => t.includes('*Break*'));
    await waitForRow(page, 'Hit any key to return to system');
    assert.equal(await hitKeyUntilEnd(page), '0', how);
    assert.match(await screenText(page), /\*Break\*/, 'the final screen stays');
    await page.close();
  }
});

test('252 ends the run: the final screen stays, the status shows, and the page runs again', async () => {
  const page = await startAtPrompt(chromium.browser);
  await type(page, '252\r');
  assert.equal(await waitForEnd(page), '0');
  assert.match(await page.$eval('#status-text', (e) => e.textContent), /exit status 0/);
  assert.match(await screenText(page), /252 to quit\. 252/);
  assert.equal((await cursorOf(page)).visible, false);
  await page.click('#run-again');
  await waitForRow(page, 'Loading program, please wait...');
  await waitForRow(page, kPrompt.trimEnd());
  await page.close();
});

test('a data file dropped on the page is the next run\'s, and a bad one gets the tool\'s own report', async () => {
  const page = await startAtPrompt(chromium.browser);
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(['1,2\r\nthree,4\r\n'], 'nestmate.dat'));
    document.getElementById('desk').dispatchEvent(new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));
  });
  await page.waitForFunction(() => document.getElementById('status-text').textContent.includes('next run'), {timeout: 10000});
  await page.click('#run-again');
  const text = await waitForScreen(page, 'a report', (t) => / in module NESTMATE at address /.test(t));
  await waitForRow(page, 'Hit any key to return to system');
  assert.equal(await hitKeyUntilEnd(page), '255');
  assert.match(text, /^(Type mismatch|Redo from start|Illegal function call|Input past end of file|Data file damaged)/m);
  await page.close();
});

test('a data file chosen on the page replaces the embedded one for the next run', async () => {
  const page = await startAtPrompt(chromium.browser);
  const own = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'nestmate-data-')), 'nestmate.dat');
  try {
    fs.writeFileSync(own, fs.readFileSync(path.join(kSourceDir, 'data/nestmate.dat'), 'latin1')
      .replace('Kindlekin', 'Kindlekip'), 'latin1');
    const [chooser] = await Promise.all([page.waitForFileChooser({timeout: 10000}), page.click('#data-choice')]);
    await chooser.accept([own]);
    await page.waitForFunction(() => document.getElementById('status-text').textContent.includes('next run'), {timeout: 10000});
    // The run under way keeps the data it read.
    await type(page, '25\r');
    await waitForRow(page, kListHead);
    await page.click('#run-again');
    await waitForRow(page, kPrompt.trimEnd());
    await type(page, '25\r');
    await waitForRow(page, kListHead.replace('Kindlekin', 'Kindlekip'));
  } finally {
    fs.rmSync(path.dirname(own), {recursive: true, force: true});
  }
  await page.close();
});

test('pasted text arrives as typed keys, a line end as Enter', async () => {
  const page = await startAtPrompt(chromium.browser);
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/plain', '25\r\nn\r\n');
    document.getElementById('typing').dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
  });
  await waitForRow(page, kListHead);
  await waitForScreen(page, 'the next question', (t) => t.split('\n').filter((r) => r.startsWith('to breed,')).length === 2);
  await page.close();
});

test('the browser\'s own meaning of the tool\'s keys is stopped while the screen has the keyboard', async () => {
  const page = await startAtPrompt(chromium.browser);
  const kept = await page.evaluate(() => {
    const typing = document.getElementById('typing');
    const keys = [{key: 'F1', keyCode: 112}, {key: 'Backspace', keyCode: 8}, {key: 'Tab', keyCode: 9},
                  {key: 's', keyCode: 83, ctrlKey: true}, {key: 'F5', keyCode: 116}];
    return keys.filter((k) => typing.dispatchEvent(new KeyboardEvent('keydown', {...k, bubbles: true, cancelable: true})))
               .map((k) => k.key);
  });
  assert.deepEqual(kept, [], 'keys whose default still happens');
  // Without the keyboard, the note asks for a click; a click on the screen gives it back.
  await page.evaluate(() => document.getElementById('typing').blur());
  assert.equal(await page.$eval('#hint', (e) => getComputedStyle(e).display), 'block');
  await page.click('#screen');
  assert.equal(await page.$eval('#hint', (e) => getComputedStyle(e).display), 'none');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  await page.close();
});

test('text typed into the field by a phone\'s keyboard arrives as keys, its deletions and line ends too', async () => {
  const page = await startAtPrompt(chromium.browser);
  await page.evaluate(() => {
    const typing = document.getElementById('typing');
    const input = (inputType, data = null) =>
      typing.dispatchEvent(new InputEvent('beforeinput', {inputType, data, bubbles: true, cancelable: true}));
    input('insertText', '2');
    input('insertText', '9');
    input('deleteContentBackward');
    input('insertText', '5');
    input('insertLineBreak');
  });
  await waitForRow(page, kPrompt + '25');
  await waitForRow(page, kListHead);
  await page.close();
});

test('served over HTTP as from a file, fetching nothing else', async () => {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    if (request.url !== '/nestmate.html') { response.writeHead(404).end(); return; }
    response.writeHead(200, {'content-type': 'text/html; charset=utf-8'}).end(fs.readFileSync(kPage));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  try {
    const page = await openPage(chromium.browser, `http://127.0.0.1:${server.address().port}/nestmate.html`);
    await waitForRow(page, kPrompt.trimEnd());
    assert.deepEqual(requests.filter((u) => u !== '/favicon.ico'), ['/nestmate.html']);
    await page.close();
  } finally {
    server.close();
  }
});
