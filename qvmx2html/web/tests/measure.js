'use strict';
// Measurements of the viewer page in headless Chromium on this machine (not part of ctest):
//   speed    decode speed (MB of model per second) of a 64 MiB random model, each encoding
//   load     a 100 MiB model: the browser's load time (page opened without decoding) against the
//            time until the model is decoded, as shipped and with decoding on the page's thread
//   open     a 512 MiB model written with the default settings opens and its SHA-256 matches
//   size N   one model of N bytes (suffixes K, M, G): what the page shows, and how long it took
//   bisect   the largest model the page decodes with the default settings, by bisection
//   craft N  a page for N bytes written here, past the converter's limit
// Usage: node measure.js BUILD_DIR [speed|load|open|size N|bisect LO HI] ...
// Each run prints one line per model: size, encoding, outcome, load and decode times, the
// renderer's peak resident memory, and the page's message when it fails.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const { spawnSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { launch } = require('./lib/browser');

const MiB = 1 << 20;
const build = path.resolve(process.argv[2] || path.join(__dirname, '..', '..', '..', 'build'));
const converter = path.join(build, 'qvmx2html', 'qvmx2html');
const testdrive = path.join(build, 'qvmx2html', 'qvmx2html_testdrive');
const work = fs.mkdtempSync(path.join(process.env.QV_MEASURE_DIR || os.tmpdir(), 'qv-measure-'));

function parseSize(text) {
  const m = /^(\d+(?:\.\d+)?)([KMG]?)$/i.exec(text);
  if (!m) throw new Error(`bad size ${text}`);
  return Math.round(Number(m[1]) * { '': 1, K: 1024, M: MiB, G: 1024 * MiB }[m[2].toUpperCase()]);
}

/** Writes `size` random bytes to `file` and returns their SHA-256. */
function randomModel(file, size) {
  const hash = crypto.createHash('sha256');
  const fd = fs.openSync(file, 'w');
  const block = 16 * MiB;
  for (let done = 0; done < size; done += block) {
    const bytes = crypto.randomBytes(Math.min(block, size - done));
    hash.update(bytes);
    fs.writeSync(fd, bytes);
  }
  fs.closeSync(fd);
  return hash.digest('hex');
}

function writePage(size, encoding) {
  const model = path.join(work, 'model.qvmx');
  const page = path.join(work, 'model.html');
  fs.rmSync(page, { force: true });
  const sha = randomModel(model, size);
  const t0 = process.hrtime.bigint();
  const run = spawnSync(encoding === 1 ? converter : testdrive, [model], {
    env: { ...process.env, QUORVIX_TEMP_PATH: work, QV_TEST_E_FLAG: String(encoding), QV_TEST_CHUNKS: '1' },
    encoding: 'utf8', maxBuffer: 1 << 24,
  });
  const convertS = Number(process.hrtime.bigint() - t0) / 1e9;
  fs.rmSync(model, { force: true });
  if (run.status !== 0) throw new Error(`qvmx2html failed with ${run.status}: ${run.stdout}`);
  return { page, sha, convertS, pageBytes: fs.statSync(page).size };
}

/**
 * Writes a page for `size` random bytes without the converter (which refuses models above
 * 3,221,225,469 bytes), to see what the page does with larger ones: the shipped template, the
 * encoding block for Base-122 and the data block as one chunk, streamed to disk.
 */
function craftPage(size) {
  const page = path.join(work, 'crafted.html');
  const webDir = path.join(build, 'qvmx2html');
  const template = fs.readFileSync(path.join(webDir, 'template_1_0.html'), 'latin1');
  const text = template.split('{{ ENCODING }}').join('<script> var encoding = 1;</script>')
    .split('{{ FEATUREEDGE }}').join(fs.readFileSync(path.join(webDir, 'emscript.js'), 'latin1'));
  const [before, after] = text.split('{{ QVMX }}');
  const fd = fs.openSync(page, 'w');
  fs.writeSync(fd, Buffer.from(before + '<script> var data = ["', 'latin1'));
  const hash = crypto.createHash('sha256');
  const PAIRED = [0, 10, 13, 34, 38, 92];
  const index = new Int8Array(128).fill(-1);
  PAIRED.forEach((g, i) => { index[g] = i; });
  const groupsTotal = Math.ceil((size * 8) / 7);
  let acc = 0, bits = 0, groupNo = 0, pending = -1;
  const block = 7 << 21;
  const out = Buffer.allocUnsafe(block * 2 + 16);
  for (let done = 0; done < size; done += block) {
    const bytes = crypto.randomBytes(Math.min(block, size - done));
    hash.update(bytes);
    let o = 0;
    const group = (g) => {
      groupNo++;
      if (pending >= 0) {
        out[o++] = 0xc2 | (pending << 2) | (g >> 6); out[o++] = 0x80 | (g & 0x3f); pending = -1;
      } else if (index[g] < 0) {
        out[o++] = g;
      } else if (groupNo < groupsTotal) {
        pending = index[g];
      } else {
        out[o++] = 0xde | (g >> 6); out[o++] = 0x80 | (g & 0x3f);
      }
    };
    for (let i = 0; i < bytes.length; i++) {
      acc = ((acc << 8) | bytes[i]) & 0x7fff; bits += 8;
      while (bits >= 7) { bits -= 7; group((acc >> bits) & 0x7f); }
    }
    if (done + bytes.length === size && bits > 0) group((acc << (7 - bits)) & 0x7f);
    fs.writeSync(fd, out, 0, o);
  }
  fs.writeSync(fd, Buffer.from('"];</script>' + after, 'latin1'));
  fs.closeSync(fd);
  return { page, sha: hash.digest('hex') };
}

/** Peak resident memory of the renderer processes (VmHWM), in MiB. */
function rendererPeakMiB(browserPid) {
  let peak = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes('--type=renderer')) continue;
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const m = /VmHWM:\s+(\d+) kB/.exec(status);
      if (m) peak = Math.max(peak, Number(m[1]) / 1024);
    } catch { /* gone */ }
  }
  return Math.round(peak);
}

// How the page is opened: as shipped, or with decoding left out (an encoding marker the page
// does not know), which gives the browser's own load time for the same page.
const MODES = {
  shipped: null,
  // The page's observer still takes the text out, but nothing decodes it.
  noDecoding: () => { Object.defineProperty(window, 'encoding', { get: () => 9, set() {} }); },
};

async function openPage(pagePath, size, sha, mode = 'shipped') {
  const session = await launch({ initScript: MODES[mode] });
  const page = await session.context.newPage();
  let crashed = false;
  page.on('crash', () => { crashed = true; });
  let peak = 0;
  const sampler = setInterval(() => { peak = Math.max(peak, rendererPeakMiB()); }, 500);
  const t0 = Date.now();
  const row = { sizeMiB: +(size / MiB).toFixed(1), mode };
  try {
    if (process.env.QV_MEASURE_SHOTS) {
      // What a person sees while a large page is still loading.
      await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'commit', timeout: 0 });
      await new Promise((r) => setTimeout(r, 4000));
      await page.screenshot({ path: path.join(process.env.QV_MEASURE_SHOTS, `loading-${row.sizeMiB}MiB.png`) }).catch(() => {});
      await page.waitForLoadState('domcontentloaded', { timeout: 0 });
    } else {
      await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'domcontentloaded', timeout: 0 });
    }
    if (mode !== 'noDecoding') {
      await page.waitForFunction(() => ['ready', 'error'].includes(document.body.dataset.state), null,
        { timeout: 0, polling: 200 });
    }
    const r = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      return { state: { ...window.qvViewer }, loadMs: nav.domContentLoadedEventStart,
        shown: document.getElementById('qv-error').hidden ? null : document.getElementById('qv-error').textContent };
    });
    row.loadS = +(r.loadMs / 1000).toFixed(2);
    if (mode !== 'noDecoding') {
      Object.assign(row, {
        outcome: r.state.phase === 'ready' ? (r.state.sha256 === sha ? 'decoded, SHA-256 matches' : 'decoded, SHA-256 DIFFERS') : 'error',
        decoder: r.state.decoder,
        // The decoder's own working time (in a worker it runs while the page loads) and what
        // the page still needs after the browser has read it.
        decodeBusyS: +(r.state.decodeBusyMs / 1000).toFixed(2),
        decodeMBps: r.state.decodeBusyMs ? +((size / 1e6) / (r.state.decodeBusyMs / 1000)).toFixed(0) : null,
        afterLoadS: +(r.state.decodeMs / 1000).toFixed(2),
        decodedAtS: +((r.loadMs + r.state.decodeMs) / 1000).toFixed(2),
        hashS: r.state.hashMs != null ? +(r.state.hashMs / 1000).toFixed(2) : null,
        shown: r.shown,
      });
    }
  } catch (e) {
    Object.assign(row, { outcome: crashed ? 'renderer crashed' : 'failed',
      shown: crashed ? 'the tab shows the browser\'s crash page' : String(e.message || e).split('\n')[0] });
  } finally {
    clearInterval(sampler);
    row.totalS = +((Date.now() - t0) / 1000).toFixed(1);
    row.rendererPeakMiB = peak;
    if (process.env.QV_MEASURE_SHOTS) await page.screenshot({ path: path.join(process.env.QV_MEASURE_SHOTS, `done-${row.sizeMiB}MiB-${mode}.png`) }).catch(() => {});
    await session.close().catch(() => {});
  }
  console.log(JSON.stringify(row));
  return row;
}

async function measure(size, encoding) {
  const { page, sha, convertS, pageBytes } = writePage(size, encoding);
  console.log(JSON.stringify({ sizeMiB: +(size / MiB).toFixed(1), encoding: encoding ? 'Base-122' : 'Base64',
    pageMiB: +(pageBytes / MiB).toFixed(1), convertS: +convertS.toFixed(1) }));
  const row = await openPage(page, size, sha);
  fs.rmSync(page, { force: true });
  return row;
}

// The same page opened in each mode, `rounds` times in turn.
async function compare(size, rounds) {
  const { page, sha } = writePage(size, 1);
  const rows = [];
  for (let r = 0; r < rounds; r++) for (const mode of Object.keys(MODES)) rows.push(await openPage(page, size, sha, mode));
  fs.rmSync(page, { force: true });
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const base = median(rows.filter((x) => x.mode === 'noDecoding').map((x) => x.loadS));
  for (const mode of ['shipped']) {
    const at = median(rows.filter((x) => x.mode === mode).map((x) => x.decodedAtS));
    console.log(JSON.stringify({ sizeMiB: size / MiB, mode, browserLoadS: base, decodedAtS: at,
      decodingAddsS: +(at - base).toFixed(2), addedShareOfLoad: +((at - base) / base).toFixed(2) }));
  }
}

async function main() {
  const tasks = process.argv.slice(3);
  if (!tasks.length) tasks.push('speed', 'load', 'open');
  while (tasks.length) {
    const t = tasks.shift();
    if (t === 'speed') { await measure(64 * MiB, 1); await measure(64 * MiB, 0); }
    else if (t === 'load') await compare(100 * MiB, 3);
    else if (t === 'open') await measure(512 * MiB, 1);
    else if (t === 'size') await measure(parseSize(tasks.shift()), 1);
    else if (t === 'size64') await measure(parseSize(tasks.shift()), 0);
    else if (t === 'craft') {
      const size = parseSize(tasks.shift());
      const { page, sha } = craftPage(size);
      await openPage(page, size, sha);
      fs.rmSync(page, { force: true });
    }
    else if (t === 'bisect') {
      let lo = parseSize(tasks.shift()), hi = parseSize(tasks.shift());
      // lo is known to decode, hi is known not to; stop at 1/32 of the range's start.
      const step = Math.max(MiB, Math.floor(lo / 32));
      while (hi - lo > step) {
        const mid = Math.round((lo + hi) / 2 / MiB) * MiB;
        const row = await measure(mid, 1);
        if (row.outcome === 'decoded, SHA-256 matches') lo = mid; else hi = mid;
      }
      console.log(JSON.stringify({ largestDecodedMiB: lo / MiB, firstFailingMiB: hi / MiB }));
    } else throw new Error(`unknown task ${t}`);
  }
  fs.rmSync(work, { recursive: true, force: true });
}

main().catch((e) => { console.error(e); process.exit(1); });
