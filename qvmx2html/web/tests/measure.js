'use strict';
// Measurements of the viewer page on this machine (not part of ctest; nothing here is a test):
//   open SIZE ENCODING [BROWSER]  one random model of SIZE bytes (suffixes K, M, G) written by the
//                                 built converter (ENCODING b122 or b64), opened in BROWSER
//                                 (chromium, the default, or firefox under xvfb-run)
//   speed [BROWSER]               open 64M in both encodings: decode speed
//   floor SIZE ENCODING           the same page with decoding left out (an encoding marker the page
//                                 does not know): the page's observer still takes each piece of
//                                 text out and drops it, so this is what reading the page costs
//                                 the browser itself
//   craft SIZE                    a Base-122 page for SIZE bytes written here, past the converter's limit
// Usage: node measure.js BUILD_DIR TASK ... (QV_MEASURE_DIR: where models and pages go)
// Each run prints one JSON line: sizes, outcome, when the SHA-256 was shown, the decoding work and
// its speed in MB of model per second of decoding, and (Chromium) the renderer's peak resident
// memory against the model's size, sampled from /proc every 200 ms (the renderer process holds
// the page and its workers). The page must free its memory before the next run, so every run
// starts its own browser.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const { spawnSync } = require('node:child_process');
const { launch, openViewer } = require('./lib/browser');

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
  const run = spawnSync(encoding === 1 ? converter : testdrive, [model], {
    env: { ...process.env, QUORVIX_TEMP_PATH: work, QV_TEST_E_FLAG: String(encoding), QV_TEST_CHUNKS: '1' },
    encoding: 'utf8', maxBuffer: 1 << 24,
  });
  fs.rmSync(model, { force: true });
  if (run.status !== 0) throw new Error(`qvmx2html failed with ${run.status}: ${run.stdout}`);
  return { page, sha };
}

/**
 * A Base-122 page for `size` random bytes written here, for models past the converter's limit
 * (3,221,225,469 bytes): the built template, the encoding block and the data block as one chunk.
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
    // A "<" before "/script", "!--" or "script" is written as the escape the converter uses.
    const text = out.subarray(0, o).toString('latin1').replace(/<(?=\/script|!--|script)/gi, '\\x3C');
    fs.writeSync(fd, Buffer.from(text, 'latin1'));
  }
  fs.writeSync(fd, Buffer.from('"];</script>' + after, 'latin1'));
  fs.closeSync(fd);
  return { page, sha: hash.digest('hex') };
}

/** Resident memory of the renderer processes now (VmRSS) and at their peak (VmHWM), in MiB. */
function rendererMiB() {
  let rss = 0, hwm = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      rss = Math.max(rss, Number(/VmRSS:\s+(\d+) kB/.exec(status)[1]) / 1024);
      hwm = Math.max(hwm, Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) / 1024);
    } catch { /* gone */ }
  }
  return { rss, hwm };
}

const availableGiB = () => Number(/MemAvailable:\s+(\d+) kB/.exec(fs.readFileSync('/proc/meminfo', 'utf8'))[1]) / 1024 / 1024;

// Decoding left out: the page sees an encoding it does not know.
const NO_DECODING = () => { Object.defineProperty(window, 'encoding', { get: () => 9, set() {} }); };

async function openPage(pagePath, size, sha, encoding, browser, { floor = false } = {}) {
  const session = await launch({ browser, initScript: floor ? NO_DECODING : null });
  let peak = 0;
  const sampler = setInterval(() => { peak = Math.max(peak, rendererMiB().hwm); }, 200);
  const row = { browser, sizeMiB: +(size / MiB).toFixed(1), encoding: encoding ? 'Base-122' : 'Base64',
    pageMiB: +(fs.statSync(pagePath).size / MiB).toFixed(1) };
  const t0 = Date.now();
  try {
    const { state } = await openViewer(session, pagePath, { timeout: 0 });
    const shaAt = state.shaShownAt != null ? state.shaShownAt
      : state.loadedAt + (state.decodeMs || 0) + (state.hashMs || 0); // the page before these measurements
    if (floor) row.floor = 'decoding left out';
    Object.assign(row, {
      outcome: floor ? state.error : state.phase === 'ready' ? (state.sha256 === sha ? 'SHA-256 matches' : 'SHA-256 DIFFERS') : `error: ${state.error}`,
      decoder: state.decoder, hasher: state.hasher,
      loadedS: +(state.loadedAt / 1000).toFixed(2),
      shaShownS: +(shaAt / 1000).toFixed(2),
      decodeBusyS: +(state.decodeBusyMs / 1000).toFixed(2),
      decodeMBps: state.decodeBusyMs ? Math.round(size / 1e6 / (state.decodeBusyMs / 1000)) : null,
    });
  } catch (e) {
    Object.assign(row, { outcome: 'failed', shown: String(e.message || e).split('\n')[0] });
  } finally {
    clearInterval(sampler);
    if (browser === 'chromium') {
      peak = Math.max(peak, rendererMiB().hwm);
      row.rendererPeakMiB = Math.round(peak);
      row.peakPerModel = +(peak * MiB / size).toFixed(2);
    }
    row.totalS = +((Date.now() - t0) / 1000).toFixed(1);
    await session.close();
  }
  console.log(JSON.stringify(row));
  return row;
}

async function measure(size, encoding, browser, options) {
  // A run needs about four times the model (converter, page, browser); stop rather than squeeze others.
  if (availableGiB() < (4 * size) / 2 ** 30 + 2) throw new Error(`only ${availableGiB().toFixed(1)} GiB available`);
  const { page, sha } = writePage(size, encoding);
  try {
    return await openPage(page, size, sha, encoding, browser, options);
  } finally {
    fs.rmSync(page, { force: true });
  }
}

async function main() {
  const tasks = process.argv.slice(3);
  const encodingOf = (t) => ({ b122: 1, b64: 0 })[t];
  try {
    while (tasks.length) {
      const t = tasks.shift();
      if (t === 'open') {
        const size = parseSize(tasks.shift()), encoding = encodingOf(tasks.shift());
        const browser = ['chromium', 'firefox'].includes(tasks[0]) ? tasks.shift() : 'chromium';
        if (encoding === undefined) throw new Error('open SIZE b122|b64 [chromium|firefox]');
        await measure(size, encoding, browser);
      } else if (t === 'floor') {
        const size = parseSize(tasks.shift()), encoding = encodingOf(tasks.shift());
        if (encoding === undefined) throw new Error('floor SIZE b122|b64');
        await measure(size, encoding, 'chromium', { floor: true });
      } else if (t === 'speed') {
        const browser = ['chromium', 'firefox'].includes(tasks[0]) ? tasks.shift() : 'chromium';
        for (const encoding of [1, 0]) await measure(64 * MiB, encoding, browser);
      } else if (t === 'craft') {
        const size = parseSize(tasks.shift());
        const { page, sha } = craftPage(size);
        await openPage(page, size, sha, 1, 'chromium');
        fs.rmSync(page, { force: true });
      } else {
        throw new Error(`unknown task ${t}`);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e.message || e); process.exit(1); });
