// The web reader in Debian's chromium, driven through puppeteer-core:
//   node browser_test.js SITE_URL FRAMES_DIR
// SITE_URL serves the web build of the sample issue (and export/, magkit export --web of two
// issues); FRAMES_DIR holds what mag_web_frames
// wrote: the steps (the input) and, for each, the picture the native headless machine showed.
// Each step's input goes to the page and the test waits until the canvas equals that picture,
// pixel for pixel. Then the page's refusals: ?issue= paths that could leave the site load
// nothing, and an issue with a file missing shows the reader's own error.
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [siteUrl, framesDir] = process.argv.slice(2);
// A bound for a screen to settle, ten times and more what it takes on a busy machine.
const kSettleMs = 60000;
const kWidth = 640;
const kHeight = 400;

let failures = 0;
function fail(what) {
  failures += 1;
  console.error('FAIL: ' + what);
}

// The picture(s) a step may show: a text screen's cursor may be caught in either blink phase.
function expectedOf(name) {
  return ['.rgba', '.cursor-off.rgba']
    .map((ext) => path.join(framesDir, name + ext))
    .filter((p) => fs.existsSync(p))
    .map((p) => fs.readFileSync(p).toString('base64'));
}

// Waits until the canvas equals one of the pictures; on time-out says how far it was off and
// keeps the canvas as a PNG beside the frames.
async function expectCanvas(page, name, canvasId = 'canvas') {
  const pictures = expectedOf(name);
  await page.evaluate((pics) => {
    window.magExpected = pics.map((b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
  }, pictures);
  try {
    await page.waitForFunction((id) => {
      const canvas = document.getElementById(id);
      if (canvas.width !== 640 || canvas.height !== 400) return false;
      const got = canvas.getContext('2d').getImageData(0, 0, 640, 400).data;
      return window.magExpected.some((want) => {
        for (let i = 0; i < want.length; i += 1) if (got[i] !== want[i]) return false;
        return true;
      });
    }, { polling: 100, timeout: kSettleMs }, canvasId);
    console.log('ok: ' + name + ' equals the headless frame');
  } catch (e) {
    const wrong = await page.evaluate((id) => {
      const canvas = document.getElementById(id);
      const got = canvas.getContext('2d').getImageData(0, 0, 640, 400).data;
      const want = window.magExpected[0];
      let n = 0;
      for (let i = 0; i < want.length; i += 4) {
        if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) n += 1;
      }
      return n + ' of 256000 pixels differ (canvas ' + canvas.width + 'x' + canvas.height + ')';
    }, canvasId);
    const shot = path.join(framesDir, name + '.browser.png');
    await (await page.$('#' + canvasId)).screenshot({ path: shot });
    fail(name + ': the canvas never equalled the headless frame: ' + wrong + '; see ' + shot);
  }
}

// Frames the program has presented: waits are counted in the program's own retraces. (Called
// directly: while the program sleeps, ccall would hand back a promise of the program's end.)
async function waitFrames(page, count) {
  const start = await page.evaluate(() => Module._mag_presents());
  await page.waitForFunction(
    (until) => Module._mag_presents() >= until,
    { polling: 'raf', timeout: kSettleMs }, start + count);
}

// The music at the menu: the page's audio context runs (the dialog's keys let it start) and
// the reader's last buffer out of SDL holds sound, not silence.
async function expectMusic(page) {
  try {
    await page.waitForFunction(() => {
      const audio = Module.SDL2 && Module.SDL2.audio;
      if (!audio || !audio.currentOutputBuffer) return false;
      if (Module.SDL2.audioContext.state !== 'running') return false;
      return audio.currentOutputBuffer.getChannelData(0).some((v) => v !== 0);
    }, { polling: 100, timeout: kSettleMs });
    console.log('ok: the music plays through Web Audio');
  } catch (e) {
    const state = await page.evaluate(() => (Module.SDL2 && Module.SDL2.audioContext
      ? Module.SDL2.audioContext.state : 'no audio context'));
    fail('no music at the menu (audio context: ' + state + ')');
  }
}

async function readerRun(browser) {
  const steps = JSON.parse(fs.readFileSync(path.join(framesDir, 'steps.json'), 'utf8'));
  const page = await browser.newPage();
  page.on('pageerror', (e) => fail('page error: ' + e.message));
  await page.setViewport({ width: 800, height: 600 });
  await page.goto(siteUrl + 'index.html?exact', { waitUntil: 'load' });
  await page.waitForFunction(() => window.magStarted !== undefined || window.magEnded,
    { timeout: kSettleMs });
  const box = await (await page.$('#canvas')).boundingBox();
  for (const step of steps) {
    if (step.kind === 'keys') {
      await page.focus('#canvas');
      for (const key of step.keys) await page.keyboard.press(key);
    } else if (step.kind === 'click') {
      // Driver x is the window's pixel; driver y counts every second row of it.
      await page.mouse.move(box.x + step.x + 0.5, box.y + 2 * step.y + 0.5);
      await waitFrames(page, 3);
      const button = step.buttons === 2 ? 'right' : 'left';
      await page.mouse.down({ button });
      // Held for a few of the program's frames: its input loop polls once a frame.
      await waitFrames(page, 3);
      await page.mouse.up({ button });
    }
    if (step.name === 'end') {
      await page.waitForFunction(() => window.magEnded !== undefined, { timeout: kSettleMs });
      const ended = await page.evaluate(() => window.magEnded);
      if (ended.code !== 0) fail('the run ended with exit code ' + ended.code + ': ' + ended.message);
      const shown = await page.$eval('#end', (e) => getComputedStyle(e).display);
      if (shown === 'none') fail('the end of the run is not shown on the page');
    }
    // The reader closes its window at the end; the page keeps the last picture.
    await expectCanvas(page, step.name, step.name === 'end' ? 'last' : 'canvas');
    if (step.name === 'menu') await expectMusic(page);
  }
  await page.close();
  return steps;
}

// Pages that must show an error and must not ask the server for any issue file.
const kRefused = [
  ['a scheme', '?issue=http://127.0.0.1/', 'scheme'],
  ['another host', '?issue=//127.0.0.1/', 'relative'],
  ['a folder above', '?issue=../', '..'],
  ['a folder above, later', '?issue=a/../../', '..'],
  ['a folder above, encoded', '?issue=%2e%2e/', '..'],
  ['an absolute path', '?issue=/etc/', 'relative'],
  ['a backslash', '?issue=..%5c', 'character'],
];

async function refusals(browser) {
  for (const [what, query, words] of kRefused) {
    const page = await browser.newPage();
    const asked = [];
    page.on('request', (r) => { if (!/\/(index\.html|issue_(path|files)\.js|magreader\.(js|wasm))/.test(r.url())) asked.push(r.url()); });
    await page.goto(siteUrl + 'index.html' + query, { waitUntil: 'load' });
    await page.waitForFunction(() => window.magEnded !== undefined, { timeout: kSettleMs });
    const text = await page.$eval('#endText', (e) => e.textContent);
    if (!text.includes(words)) fail(what + ': the page says "' + text + '", not why');
    else if (asked.length > 0) fail(what + ': the page asked for ' + asked.join(', '));
    else console.log('ok: ' + what + ' refused: ' + text.split('\n')[0]);
    await page.close();
  }
}

// The sample without its menu picture, in a folder of the site: the reader's own error, once
// the dialog is answered and the pictures are loaded.
async function missingFile(browser, dialogKeys) {
  const page = await browser.newPage();
  await page.goto(siteUrl + 'index.html?issue=no-menu-picture/', { waitUntil: 'load' });
  await page.waitForFunction(() => window.magStarted !== undefined, { timeout: kSettleMs });
  await page.focus('#canvas');
  for (const key of dialogKeys) await page.keyboard.press(key);
  await page.waitForFunction(() => window.magEnded !== undefined, { timeout: kSettleMs });
  const ended = await page.evaluate(() => window.magEnded);
  const text = await page.$eval('#endText', (e) => e.textContent);
  if (ended.code !== 2 || !text.includes('mag2.pac')) {
    fail('a missing mag2.pac: exit ' + ended.code + ', the page says "' + text + '"');
  } else {
    console.log('ok: a missing file ends the run with the reader\'s error: ' + text.split('\n')[0]);
  }
  await page.close();
}

// magkit export --web of two issues: the collection links each issue's live reading, which
// opens on the reader's dialog, and each issue's pages, whose articles read as text.
async function exportedSite(browser) {
  const page = await browser.newPage();
  await page.goto(siteUrl + 'export/index.html', { waitUntil: 'load' });
  const live = await page.$$eval('a[href*="read.html?issue="]', (as) => as.map((a) => a.href));
  const issues = await page.$$eval('h2 a', (as) => as.map((a) => a.href));
  if (live.length !== 2 || issues.length !== 2) {
    fail('the export\'s index links ' + live.length + ' live readings and ' + issues.length +
      ' issues, not 2 and 2');
  }
  for (const url of live) {
    await page.goto(url + '&exact', { waitUntil: 'load' });
    await page.waitForFunction(() => window.magStarted !== undefined || window.magEnded,
      { timeout: kSettleMs });
    await expectCanvas(page, 'dialog');
  }
  for (const url of issues) {
    await page.goto(url, { waitUntil: 'load' });
    const article = await page.$eval('a[href^="articles/"]', (a) => a.href);
    await page.goto(article, { waitUntil: 'load' });
    const text = await page.evaluate(() => document.body.innerText);
    const lines = text.split('\n').filter((l) => /[A-Za-zÄÖÜäöüß]{4}/.test(l)).length;
    if (lines < 10) fail(article + ': ' + lines + ' lines of text');
    else console.log('ok: ' + article + ' reads as text (' + lines + ' lines)');
  }
  await page.close();
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    // As root (a container, CI) chromium refuses its own sandbox; the page is our own.
    args: (process.getuid() === 0 ? ['--no-sandbox'] : []).concat(['--mute-audio']),
  });
  try {
    const steps = await readerRun(browser);
    await refusals(browser);
    await missingFile(browser, steps.find((s) => s.kind === 'keys').keys);
    await exportedSite(browser);
  } finally {
    await browser.close();
  }
  if (failures > 0) {
    console.error(failures + ' failure(s)');
    process.exit(1);
  }
  console.log('all browser checks passed');
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
