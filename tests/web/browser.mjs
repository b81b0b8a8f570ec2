// browser.mjs: the page's test bench: headless Chromium (found on PATH, or where
// NESTMATE_CHROMIUM says) driven by puppeteer-core, the page opened from the web build, and
// what the tests read of it: the screen's text and cells, the cursor, the printer panel and
// the status line. Every wait has a bound; nothing sleeps for time.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const kWebBuild = path.resolve(process.env.NESTMATE_WEB_BUILD || 'build-web');
export const kNativeBuild = path.resolve(process.env.NESTMATE_BUILD || 'build');
export const kPage = path.join(kWebBuild, 'nestmate.html');
export const kSourceDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const kPrompt = 'to breed, and press Enter. 252 to quit. ';
const kWaitMs = 10000;

// The Chromium to run: NESTMATE_CHROMIUM, else the first of the usual names on PATH.
export function chromiumPath() {
  if (process.env.NESTMATE_CHROMIUM) return process.env.NESTMATE_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch (e) { /* not this one */ }
  }
  throw new Error('no chromium on PATH (scripts/install-deps --web installs it)');
}

// Starts headless Chromium in a profile of its own, with nothing of its own going to the
// network; without its sandbox only where it must (as root, it will not start with it).
export async function startBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'nestmate-chromium-'));
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({executablePath: chromiumPath(), headless: true, userDataDir: profile, args});
  return {browser, close: async () => { await browser.close(); fs.rmSync(profile, {recursive: true, force: true}); }};
}

// Opens the page (from its file unless `url` says otherwise) in a new tab; `errors` collects
// what the page threw.
export async function openPage(browser, url = `file://${kPage}`) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport({width: 1280, height: 800});
  await page.goto(url);
  return page;
}

// The screen's text: its rows, joined by line feeds.
export function screenText(page) {
  return page.$eval('#screen', (e) => e.textContent);
}

// Waits until `test(text, ...args)` holds for the screen's text (`test` runs in the page, so
// it may use only its arguments); returns that text.
export async function waitForScreen(page, what, test, ...args) {
  const call = `(${test})(document.getElementById('screen').textContent, ${args.map((a) => JSON.stringify(a)).join(',')})`;
  try {
    await page.waitForFunction(call, {timeout: kWaitMs, polling: 'mutation'});
  } catch (e) {
    throw new Error(`the screen never showed ${what}:\n${await screenText(page)}`);
  }
  return screenText(page);
}

// Waits until some row reads `row` exactly (trailing blanks aside).
export function waitForRow(page, row) {
  return waitForScreen(page, JSON.stringify(row), (text, r) => text.split('\n').some((line) => line.trimEnd() === r), row);
}

// Opens a new page and waits for its first question, after the loading message and its pause.
export async function startAtPrompt(browser) {
  const page = await openPage(browser);
  await waitForRow(page, 'to breed, and press Enter. 252 to quit.');
  return page;
}

// Types text as keys on the page's keyboard (its field has the focus).
export async function type(page, text) {
  await page.focus('#typing');
  for (const ch of text) {
    if (ch === '\r') await page.keyboard.press('Enter');
    else await page.keyboard.type(ch);
  }
}

// The screen's cells as the page shows them: [code point, foreground, background, blink]
// for each cell of each row, from the painted spans' text and classes.
export function screenCells(page) {
  return page.evaluate(() => [...document.querySelectorAll('#screen .row')].map((row) => {
    const cells = [];
    for (const span of row.children) {
      const fg = +/\bf(\d+)/.exec(span.className)[1], bg = +/\bb(\d+)/.exec(span.className)[1];
      const blink = span.classList.contains('k') ? 1 : 0;
      for (const ch of span.textContent) cells.push([ch.codePointAt(0), fg, bg, blink]);
    }
    return cells;
  }));
}

// The cursor as the page draws it.
export function cursorOf(page) {
  return page.$eval('#cursor', (c) => ({row: +c.dataset.row, column: +c.dataset.column,
                                        visible: c.classList.contains('on'), shape: c.dataset.shape}));
}

// Waits for the run's end; returns the status line's exit status ('failed' for a crash).
export async function waitForEnd(page) {
  await page.waitForSelector('#status-text[data-status]', {timeout: kWaitMs});
  return page.$eval('#status-text', (e) => e.dataset.status);
}

// Types a key until the run ends (the key wait at an end drops keys typed before it begins);
// returns the exit status, as waitForEnd.
export async function hitKeyUntilEnd(page) {
  for (let tries = 0; tries < 50; ++tries) {
    await type(page, 'x');
    try {
      await page.waitForSelector('#status-text[data-status]', {timeout: 200});
      break;
    } catch (e) { /* not yet: the wait had not begun */ }
  }
  return waitForEnd(page);
}

// Waits until the question's prompt row shows `count` times: the question asked again.
export function waitForPrompts(page, count) {
  return waitForScreen(page, `the question ${count} times`, (text, n) =>
    text.split('\n').filter((r) => r.startsWith('to breed, and press Enter. 252 to quit.')).length === n, count);
}

// Waits until the file `name` exists (a download is renamed to its name once whole).
export async function waitForFile(name) {
  for (let tries = 0; tries < 500 && !fs.existsSync(name); ++tries) await new Promise((resolve) => setTimeout(resolve, 20));
  assert.ok(fs.existsSync(name), `${name} never came`);
}

// The terminal build's screen for the same keys (tests/e2e/screen_cells, in a pseudo-terminal
// with libvterm as the terminal), as {rows, cursor}.
export function terminalScreen(steps) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nestmate-terminal-'));
  try {
    fs.copyFileSync(path.join(kSourceDir, 'data/nestmate.dat'), path.join(dir, 'nestmate.dat'));
    const out = execFileSync(path.join(kNativeBuild, 'tests/screen_cells'), [dir, ...steps.flat()],
                             {encoding: 'utf8', timeout: 60000});
    return JSON.parse(out);
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// What the terminal build prints to a printer file for `input` on its standard input.
export function terminalPrintout(input) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nestmate-printout-'));
  try {
    fs.copyFileSync(path.join(kSourceDir, 'data/nestmate.dat'), path.join(dir, 'nestmate.dat'));
    try {
      execFileSync(path.join(kNativeBuild, 'nestmate'), [], {cwd: dir, input, timeout: 60000, stdio: ['pipe', 'ignore', 'ignore'],
                                                             env: {PATH: process.env.PATH, NESTMATE_PRINTER: 'out.prn'}});
    } catch (e) { /* the status is not what is compared */ }
    return fs.readFileSync(path.join(dir, 'out.prn'));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}
