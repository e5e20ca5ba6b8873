// Figures of the web reader in Debian's headless chromium (a benchmark: it reports, never
// fails on a figure): node web_bench.js SITE_URL
//   load    from navigation to the sound dialog on the canvas, over several page loads
//   busy    the page's main thread at the menu with the music playing, as a share of wall time
'use strict';
const puppeteer = require('puppeteer-core');

const siteUrl = process.argv[2];
const kLoads = 5;
const kBusySeconds = 10;

// Records when the canvas first shows something other than black.
function watchFirstPicture() {
  window.magFirstPicture = undefined;
  const look = () => {
    const canvas = document.getElementById('canvas');
    if (canvas && canvas.width > 0) {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] || data[i + 1] || data[i + 2]) {
          window.magFirstPicture = performance.now();
          return;
        }
      }
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: (process.getuid() === 0 ? ['--no-sandbox'] : []).concat(['--autoplay-policy=no-user-gesture-required']),
  });
  const loads = [];
  for (let i = 0; i < kLoads; i += 1) {
    const page = await browser.newPage();
    await page.setViewport({ width: 1024, height: 768 });
    await page.evaluateOnNewDocument(watchFirstPicture);
    await page.goto(siteUrl + 'index.html', { waitUntil: 'load' });
    await page.waitForFunction(() => window.magFirstPicture !== undefined, { timeout: 60000 });
    loads.push(await page.evaluate(() => window.magFirstPicture));
    if (i + 1 < kLoads) await page.close();
    else {
      // The last page goes on to the menu: the dialog's answers, then the wait and the title.
      await page.focus('#canvas');
      await page.keyboard.press('b');
      for (const key of 'bbbj') await page.keyboard.press(key);
      await page.waitForFunction(() => Module._mag_presents() > 70 * 6,
        { timeout: 60000 });
      const session = await page.createCDPSession();
      await session.send('Performance.enable');
      const before = await session.send('Performance.getMetrics');
      const t0 = Date.now();
      await new Promise((resolve) => setTimeout(resolve, kBusySeconds * 1000));
      const after = await session.send('Performance.getMetrics');
      const wall = (Date.now() - t0) / 1000;
      const metric = (m, name) => m.metrics.find((x) => x.name === name).value;
      const task = metric(after, 'TaskDuration') - metric(before, 'TaskDuration');
      const script = metric(after, 'ScriptDuration') - metric(before, 'ScriptDuration');
      console.log(`busy at the menu: main thread ${(100 * task / wall).toFixed(2)}% ` +
        `(script ${(100 * script / wall).toFixed(2)}%) over ${wall.toFixed(1)} s, music playing`);
    }
  }
  console.log(`loads in order: ${loads.map((x) => x.toFixed(0)).join(" ")} ms`);
  loads.sort((a, b) => a - b);
  console.log(`load to the dialog on the canvas: median ${loads[Math.floor(kLoads / 2)].toFixed(0)} ms, ` +
    `best ${loads[0].toFixed(0)} ms, worst ${loads[kLoads - 1].toFixed(0)} ms (${kLoads} loads)`);
  await browser.close();
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
