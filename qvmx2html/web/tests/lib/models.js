'use strict';
// Model bytes for the tests, and the way pages are written from them: by the built qvmx2html
// (QV_QVMX2HTML, and QV_QVMX2HTML_TESTDRIVE for Base64 and chunked pages) when configured, else
// by the tests' own page writer from the built page in QV_WEB_DIR.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const { spawnSync } = require('node:child_process');
const pagegen = require('./pagegen');

const ROOT = path.resolve(__dirname, '..', '..', '..', '..');
const CONVERTER = process.env.QV_QVMX2HTML || '';
const WEB_DIR = process.env.QV_WEB_DIR || (CONVERTER && path.dirname(CONVERTER));
const TESTDRIVE = process.env.QV_QVMX2HTML_TESTDRIVE || '';

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

/** Deterministic pseudo-random bytes (xorshift), so a failing case can be rerun. */
function randomBytes(n, seed = 1) {
  const out = Buffer.alloc(n);
  let x = (seed * 2654435761) >>> 0 || 1;
  for (let i = 0; i < n; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    out[i] = x & 0xff;
  }
  return out;
}

/** Bytes whose bit stream, read in 7-bit groups, holds `groups` from `firstGroup` on. */
function withGroups(n, firstGroup, groups, seed) {
  const bytes = randomBytes(n, seed);
  groups.forEach((g, gi) => {
    for (let b = 0; b < 7; b++) {
      const bit = (firstGroup + gi) * 7 + b;
      if (bit >= n * 8) {
        if ((g >> (6 - b)) & 1) throw new Error('group does not fit the model');
        continue;
      }
      const mask = 0x80 >> (bit & 7);
      if ((g >> (6 - b)) & 1) bytes[bit >> 3] |= mask; else bytes[bit >> 3] &= ~mask;
    }
  });
  return bytes;
}

/** Models whose Base-122 text ends in the shortened form: the last 7-bit group is one of the six. */
function illegalLastGroupModels() {
  const cases = [];
  for (let n = 1; n <= 8; n++) {
    const groups = Math.ceil((n * 8) / 7);
    const realBits = n * 8 - 7 * (groups - 1);
    for (const v of [0, 10, 13, 34, 38, 92]) {
      if (v & ((1 << (7 - realBits)) - 1)) continue; // padding bits are always zero
      // Before it a legal group, so the last one stands alone.
      if (groups > 1) cases.push({ label: `${n} bytes, last group ${v}`, bytes: withGroups(n, groups - 2, [65, v], n * 131 + v) });
      else cases.push({ label: `${n} byte, last group ${v}`, bytes: withGroups(n, 0, [v], v + 7) });
    }
    // An illegal group just before the last pairs with it instead.
    if (groups > 1) cases.push({ label: `${n} bytes, pair at the end`, bytes: withGroups(n, groups - 2, [34, 0], n) });
  }
  return cases;
}

/** Models whose Base-122 text spells markup: each 7-bit group is one ASCII character. */
function markupModel(text, { lead = 0 } = {}) {
  const groups = [...Array(lead).fill(65), ...[...text].map((c) => c.charCodeAt(0))];
  const n = Math.ceil((groups.length * 7) / 8) + 2;
  return withGroups(n, 0, groups, text.length);
}

let scratch;
function scratchDir() {
  if (!scratch) scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-pages-'));
  return scratch;
}
function cleanup() { if (scratch) fs.rmSync(scratch, { recursive: true, force: true }); scratch = undefined; }

let serial = 0;
/**
 * Writes `bytes` as a model and returns the path of its page.
 * encoding 1 Base-122, 0 Base64; chunks as iNoofChunk; featureEdge false passes -nofeatureedge.
 */
function writePage(bytes, { encoding = 1, chunks = 1, featureEdge = true, name } = {}) {
  const dir = path.join(scratchDir(), String(++serial));
  fs.mkdirSync(dir);
  const stem = name || 'model';
  const model = path.join(dir, `${stem}.qvmx`);
  const page = path.join(dir, `${stem}.html`);
  if (!CONVERTER) {
    if (!WEB_DIR) throw new Error('set QV_QVMX2HTML (the built converter) or QV_WEB_DIR (the built page)');
    pagegen.writePage(page, bytes, { webDir: WEB_DIR, encoding, chunks, featureEdge });
    return page;
  }
  fs.writeFileSync(model, bytes);
  const plain = encoding === 1 && chunks === 1;
  if (!plain && !TESTDRIVE) throw new Error('QV_QVMX2HTML_TESTDRIVE is needed for Base64 or chunked pages');
  const args = [model];
  if (!featureEdge) args.push('-nofeatureedge');
  const run = spawnSync(plain ? CONVERTER : TESTDRIVE, args, {
    env: { ...process.env, QUORVIX_TEMP_PATH: dir, QV_TEST_E_FLAG: String(encoding), QV_TEST_CHUNKS: String(chunks) },
    encoding: 'utf8',
    maxBuffer: 1 << 24,
  });
  if (run.status !== 0 || !fs.existsSync(page)) {
    throw new Error(`qvmx2html failed (status ${run.status}): ${run.stdout}${run.stderr}`);
  }
  return page;
}

module.exports = { ROOT, WEB_DIR, CONVERTER, sha256, randomBytes, withGroups, illegalLastGroupModels,
  markupModel, writePage, scratchDir, cleanup };
