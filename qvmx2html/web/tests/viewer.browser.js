'use strict';
// The viewer page in a browser: pages written by qvmx2html must decode to the model's exact
// bytes, offer them for saving, show meshes with their feature edges, and say clearly what is
// wrong with a damaged page. Run: node viewer.browser.js [chromium|firefox] (see CMakeLists.txt
// for the environment that points it at the built converter; Firefox runs under xvfb-run).
// Chromium runs every case; Firefox the cases that hold the page to the same result in a second
// engine: hashes in both encodings and in chunks, saving, drawing, edges, markup in the data.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch, openViewer } = require('./lib/browser');
const models = require('./lib/models');
const { analyse, diff } = require('./lib/pixels');

const BROWSER = process.argv[2] || process.env.QV_BROWSER || 'chromium';
const FULL = BROWSER === 'chromium';
const ARTIFACTS = path.join(process.env.QV_ARTIFACTS || path.join(os.tmpdir(), 'qv-browser-artifacts'), BROWSER);
const EXAMPLE = path.join(models.ROOT, 'examples', 'bracket.qvmx');
const ENCODINGS = [{ name: 'Base-122', encoding: 1 }, { name: 'Base64', encoding: 0 }];
const chromiumOnly = FULL ? describe : describe.skip;

let session;
before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  session = await launch({ browser: BROWSER });
});
after(async () => {
  if (session) await session.close();
  models.cleanup();
});

/** Writes the model's page, opens it and checks that the page reports the model's size and hash. */
async function expectExactBytes(label, bytes, options = {}, browser = session) {
  const pagePath = models.writePage(bytes, options);
  const { page, state, errors } = await openViewer(browser, pagePath, { reuse: true });
  assert.equal(state.error, null, `${label}: page reports an error`);
  assert.equal(state.size, bytes.length, `${label}: decoded size`);
  assert.equal(state.sha256, models.sha256(bytes), `${label}: SHA-256`);
  assert.equal((await page.element('#qv-sha256')).text, models.sha256(bytes), `${label}: SHA-256 shown on the page`);
  assert.deepEqual(errors, [], `${label}: script errors`);
  return state;
}

describe('pages decode to the exact model bytes', () => {
  for (const { name, encoding } of ENCODINGS) {
    it(`${name}: lengths 1 to 64 (Firefox: 1 to 16), one chunk and three`, async () => {
      for (let n = 1; n <= (FULL ? 64 : 16); n++) {
        const bytes = models.randomBytes(n, n);
        const state = await expectExactBytes(`${n} bytes`, bytes, { encoding });
        // The fast paths: Base-122 in WebAssembly fed through the JS string builtins, hashing in a worker.
        assert.equal(state.decoder, encoding ? 'WasmBase122Decoder' : 'Base64Decoder');
        if (encoding) assert.equal(state.strings, true);
        assert.equal(state.hasher, 'worker, WebAssembly');
        if (n % 4 === 0) await expectExactBytes(`${n} bytes in 3 chunks`, bytes, { encoding, chunks: 3 });
      }
    });

    it(`${name}: all 256 byte values`, async () => {
      const all = Buffer.from([...Array(256).keys()]);
      await expectExactBytes('0..255', all, { encoding });
      await expectExactBytes('255..0', Buffer.from(all).reverse(), { encoding });
      await expectExactBytes('0..255 in 3 chunks', all, { encoding, chunks: 3 });
    });

    it(`${name}: three chunks`, async () => {
      for (const n of [2, 3, 10, 1000, 65537]) {
        await expectExactBytes(`${n} bytes in 3 chunks`, models.randomBytes(n, 3 * n), { encoding, chunks: 3 });
      }
    });

    it(`${name}: 1 MiB of random bytes`, async () => {
      await expectExactBytes('1 MiB', models.randomBytes(1 << 20, 77), { encoding });
    });
  }

  it('Base-122: every one-byte model (the single byte decides between one and two characters)', { skip: !FULL }, async () => {
    for (let b = 0; b < 256; b++) await expectExactBytes(`byte ${b}`, Buffer.from([b]), { encoding: 1 });
  });

  it('Base-122: models whose last 7-bit group is one of the six paired values', async () => {
    for (const { label, bytes } of models.illegalLastGroupModels()) {
      await expectExactBytes(label, bytes, { encoding: 1 });
      await expectExactBytes(`${label}, 3 chunks`, bytes, { encoding: 1, chunks: 3 });
    }
  });

  it('Base-122: 12 MiB of random bytes', { skip: !FULL }, async () => {
    await expectExactBytes('12 MiB', models.randomBytes(12 << 20, 12), { encoding: 1 });
  });
});

chromiumOnly('browsers without parts of the fast paths decode and hash the same', () => {
  // Each browser lacks something: WebAssembly (decoding and hashing in JavaScript), the JS string
  // builtins (characters copied into WebAssembly by a loop), workers (hashing on the page's thread).
  const variants = [
    { label: 'no WebAssembly, no WebCrypto', decoder: 'Base122Decoder', hasher: 'worker, JavaScript',
      init: () => { delete window.WebAssembly; Object.defineProperty(Crypto.prototype, 'subtle', { get: () => undefined }); } },
    { label: 'WebAssembly without the string builtins', decoder: 'WasmBase122Decoder', strings: false, hasher: 'worker, WebAssembly',
      init: () => {
        const Module = WebAssembly.Module;
        WebAssembly.Module = function (bytes) { return new Module(bytes); };
        WebAssembly.Module.imports = Module.imports;
      } },
    { label: 'no workers', decoder: 'WasmBase122Decoder', hasher: 'page, WebAssembly', init: () => { delete window.Worker; } },
    { label: 'no workers, no WebAssembly', decoder: 'Base122Decoder', hasher: 'page, JavaScript',
      init: () => { delete window.Worker; delete window.WebAssembly; } },
  ];
  const cases = [];
  for (let n = 1; n <= 64; n++) cases.push([`${n} bytes`, models.randomBytes(n, n + 1000)]);
  for (let b = 0; b < 256; b += 5) cases.push([`byte ${b}`, Buffer.from([b])]);
  for (const { label, bytes } of models.illegalLastGroupModels()) cases.push([label, bytes]);
  cases.push(['256 KiB', models.randomBytes(256 << 10, 3)]);

  for (const v of variants) {
    it(`${v.label}: lengths 1 to 64, one-byte models, shortened endings, chunks, Base64`, async () => {
      const browser = await launch({ initScript: v.init });
      try {
        for (const [label, bytes] of cases) {
          const state = await expectExactBytes(label, bytes, { encoding: 1 }, browser);
          assert.equal(state.decoder, v.decoder, label);
          assert.equal(state.hasher, v.hasher, label);
          if ('strings' in v) assert.equal(state.strings, v.strings, label);
        }
        for (const [label, bytes] of cases.filter((c, i) => i % 5 === 0)) {
          await expectExactBytes(`${label}, 3 chunks`, bytes, { encoding: 1, chunks: 3 }, browser);
          await expectExactBytes(`${label}, Base64`, bytes, { encoding: 0 }, browser);
        }
        // Damage is found on these paths too.
        const pagePath = models.writePage(models.randomBytes(5000, 2));
        fs.writeFileSync(pagePath, fs.readFileSync(pagePath, 'utf8').replace('<script> var data = ["', '<script> var data = ["\u0100'));
        const { page, state } = await openViewer(browser, pagePath);
        assert.equal(state.phase, 'error');
        assert.match(state.error, /damaged/);
        await page.close();
      } finally {
        await browser.close();
      }
    });
  }
});

describe('markup spelled by the model bytes stays data', () => {
  const spelled = [
    '</script><img id=pwned src=x onerror=document.title=1>',
    '</SCRIPT ><p id=pwned>',
    '<!--<script>',
    '<!--<ScRiPt><p id=pwned>-->',
    '<script>document.title=1</script>',
  ];
  it('Base-122 texts holding "</script", "<!--" and "<script" decode exactly and inject nothing', async () => {
    for (const text of spelled) {
      for (const lead of FULL ? [0, 1, 6] : [0, 6]) {
        for (const chunks of [1, 3]) {
          const bytes = models.markupModel(text, { lead });
          const pagePath = models.writePage(bytes, { encoding: 1, chunks });
          const { page, state, errors } = await openViewer(session, pagePath);
          const label = `${JSON.stringify(text)} after ${lead} groups, ${chunks} chunk(s)`;
          assert.equal(state.sha256, models.sha256(bytes), label);
          assert.equal(await page.count('#pwned'), 0, `${label}: injected element`);
          assert.notEqual(await page.title(), '1', `${label}: injected script ran`);
          assert.deepEqual(errors, [], label);
          await page.close();
        }
      }
    }
  });
});

describe('saving the model from the page', () => {
  for (const { name, encoding } of ENCODINGS) {
    it(`${name}: the saved file is the model, named after the page, also when held in many parts`, async () => {
      for (const [size, seed] of [[300001, encoding + 5], [20 << 20, encoding + 50]]) {
        const bytes = models.randomBytes(size, seed);
        const pagePath = models.writePage(bytes, { encoding, name: 'Pump Housing' });
        const { page, state } = await openViewer(session, pagePath);
        assert.ok(state.parts > 2, `the model is held in ${state.parts} parts`);
        const saved = await page.download('#qv-save');
        assert.equal(saved.name, 'Pump Housing.qvmx');
        assert.equal(saved.bytes.length, bytes.length, 'saved length');
        assert.ok(saved.bytes.equals(bytes), 'saved bytes equal the model');
        await page.close();
      }
    });
  }
});

describe('damaged pages say what is wrong', () => {
  // Each case changes a good page's text; the page must end in its error state with a message.
  const cases = [
    { label: 'a character Base-122 never writes', encoding: 1,
      edit: (t) => t.replace('<script> var data = ["', '<script> var data = ["\u0800'), message: /damaged/ },
    { label: 'a stray two-byte end mark inside a chunk', encoding: 1,
      edit: (t) => t.replace('<script> var data = ["', '<script> var data = ["\u0780A'), message: /damaged/ },
    { label: 'a page cut off inside the data', encoding: 1,
      edit: (t) => t.slice(0, t.indexOf('<script> var data = ["') + 5000), message: /ends early|incomplete/ },
    { label: 'an escape other than \\x3C', encoding: 1,
      edit: (t) => t.replace('<script> var data = ["', '<script> var data = ["\\u0041'), message: /damaged.*\n.*escape/ },
    { label: 'a Base64 text with a foreign character', encoding: 0,
      edit: (t) => t.replace('<script> var data = ["', '<script> var data = ["*'), message: /damaged/ },
    { label: 'a Base64 text that goes on after its padding', encoding: 0,
      edit: (t) => t.replace('<script> var data = ["', '<script> var data = ["AA=='), message: /damaged/ },
    { label: 'no encoding marker', encoding: 1,
      edit: (t) => t.replace(/<script> var encoding = \d;<\/script>/, ''), message: /no encoding marker/ },
    { label: 'an unknown encoding', encoding: 1,
      edit: (t) => t.replace(/var encoding = \d;/, 'var encoding = 7;'), message: /unknown encoding/ },
  ];
  it('each damage ends in a visible message and a disabled save button', async () => {
    for (const { label, encoding, edit, message } of cases) {
      const pagePath = models.writePage(models.randomBytes(20000, 9), { encoding });
      const text = fs.readFileSync(pagePath, 'utf8');
      const damaged = edit(text);
      assert.notEqual(damaged, text, `${label}: the edit applies`);
      fs.writeFileSync(pagePath, damaged);
      const { page, state, errors } = await openViewer(session, pagePath);
      assert.equal(state.phase, 'error', label);
      assert.match(state.error, message, label);
      const shown = await page.element('#qv-error');
      assert.ok(shown.visible, `${label}: message shown`);
      assert.match(shown.text, message, label);
      assert.ok((await page.element('#qv-save')).disabled, `${label}: save button`);
      assert.deepEqual(errors, [], label);
      await page.close();
    }
  });
});

chromiumOnly('a browser that cannot hold the model', () => {
  it('says so on the page instead of failing silently', async () => {
    // Every buffer of 64 KiB or more is refused, as on a browser short of memory.
    const tight = await launch({ initScript: () => {
      const Real = ArrayBuffer;
      window.ArrayBuffer = function ArrayBuffer(n, options) {
        if (n >= 1 << 16) throw new RangeError('Array buffer allocation failed');
        return new Real(n, options);
      };
    } });
    try {
      const { page, state, errors } = await openViewer(tight, models.writePage(models.randomBytes(3000, 8)));
      assert.equal(state.phase, 'error');
      assert.match(state.error, /cannot hold the model data/);
      assert.ok((await page.element('#qv-error')).visible);
      assert.deepEqual(errors, []);
    } finally {
      await tight.close();
    }
  });
});

describe('what the page shows for each kind of model', () => {
  const asciiStl = [
    'solid cube_corner',
    ...[[[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 0, 0], [0, 0, 1], [1, 0, 0]], [[0, 0, 0], [0, 1, 0], [0, 0, 1]],
      [[1, 0, 0], [0, 0, 1], [0, 1, 0]]].map((tri) =>
      ['  facet normal 0 0 0', '    outer loop', ...tri.map((v) => `      vertex ${v.join(' ')}`),
        '    endloop', '  endfacet'].join('\n')),
    'endsolid cube_corner', '',
  ].join('\n');
  const obj = [
    '# unit cube, quads, one face with negative indices',
    'v 0 0 0', 'v 1 0 0', 'v 1 1 0', 'v 0 1 0', 'v 0 0 1', 'v 1 0 1', 'v 1 1 1', 'v 0 1 1',
    'f 1 4 3 2', 'f 5 6 7 8', 'f 1 2 6 5', 'f 2/1 3/1 7/1 6/1', 'f 3//1 4//1 8//1 7//1', 'f -8 -4 -1 -5', '',
  ].join('\r\n');

  const kinds = [
    { label: 'binary STL (the example bracket)', bytes: () => fs.readFileSync(EXAMPLE), format: 'Binary STL', triangles: 4928 },
    { label: 'ASCII STL', bytes: () => Buffer.from(asciiStl), format: 'ASCII STL', triangles: 4 },
    { label: 'Wavefront OBJ', bytes: () => Buffer.from(obj), format: 'Wavefront OBJ', triangles: 12 },
    { label: 'random bytes', bytes: () => models.randomBytes(5000, 4), format: 'unknown', triangles: 0 },
  ];
  it('meshes are recognised and drawn; other models say so and can still be saved', async () => {
    for (const { label, bytes, format, triangles } of kinds) {
      const model = bytes();
      const { page, state, errors } = await openViewer(session, models.writePage(model));
      assert.equal(state.sha256, models.sha256(model), label);
      assert.equal(state.format, format, label);
      assert.equal(state.triangles, triangles, label);
      assert.equal((await page.element('#qv-canvas')).visible, triangles > 0, `${label}: canvas`);
      const note = await page.element('#qv-note');
      assert.equal(note.visible, triangles === 0, `${label}: note`);
      if (triangles === 0) assert.match(note.text, /not in a format this page can show/);
      assert.ok(!(await page.element('#qv-save')).disabled, `${label}: save button`);
      assert.deepEqual(errors, [], label);
      await page.close();
    }
  });
});

describe('3D view of the example mesh', () => {
  // The toolbar and hint float over the canvas; they are hidden so only the drawing counts.
  async function canvasShot(page, name) {
    const png = await page.elementPng('#qv-canvas', ['#qv-viewbar', '#qv-hint']);
    fs.writeFileSync(path.join(ARTIFACTS, name), png);
    return png;
  }

  it('the mesh is drawn, and feature edges only when emscript.js is embedded; the switch hides them', async () => {
    const bytes = fs.readFileSync(EXAMPLE);
    const shots = {};
    for (const featureEdge of [true, false]) {
      const { page, state } = await openViewer(session, models.writePage(bytes, { featureEdge, name: 'bracket' }));
      assert.equal(state.format, 'Binary STL');
      assert.equal(state.edgeSegments > 0, featureEdge, 'edge segments computed');
      assert.equal((await page.element('#qv-edges-label')).visible, featureEdge, 'edge switch shown');
      shots[featureEdge] = analyse(await canvasShot(page, `bracket-edges-${featureEdge}.png`));
      if (featureEdge) {
        await page.click('#qv-edges');
        shots.switchedOff = analyse(await canvasShot(page, 'bracket-edges-switched-off.png'));
        await page.click('#qv-edges');
        shots.switchedOn = analyse(await canvasShot(page, 'bracket-edges-switched-on.png'));
      }
      await page.close();
    }
    for (const s of Object.values(shots)) assert.ok(s.differing > s.pixels * 0.1, `mesh covers the canvas: ${JSON.stringify(s)}`);
    assert.ok(shots.true.darkPixels > 400, `edges drawn: ${JSON.stringify(shots.true)}`);
    assert.ok(shots.false.darkPixels < 20, `no edges without the script: ${JSON.stringify(shots.false)}`);
    assert.ok(shots.switchedOff.darkPixels < 20, `edges switched off: ${JSON.stringify(shots.switchedOff)}`);
    assert.equal(shots.switchedOn.darkPixels, shots.true.darkPixels, 'edges switched on again');
  });

  it('orbit, zoom and pan change the picture; fit to view brings the first picture back', { skip: !FULL }, async () => {
    const { page } = await openViewer(session, models.writePage(fs.readFileSync(EXAMPLE)));
    const { box } = await page.element('#qv-canvas');
    const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    const first = await canvasShot(page, 'view-first.png');

    await page.mouseMove(cx, cy);
    await page.wheel(400);
    const zoomed = await canvasShot(page, 'view-zoomed-out.png');
    assert.ok(diff(first, zoomed) > 1000, 'wheel zooms');

    await page.keyDown('Shift');
    await page.mouseMove(cx, cy); await page.mouseDown();
    await page.mouseMove(cx + 120, cy + 40, 4); await page.mouseUp();
    await page.keyUp('Shift');
    const panned = await canvasShot(page, 'view-panned.png');
    assert.ok(diff(zoomed, panned) > 1000, 'shift-drag pans');
    const pannedStats = analyse(panned);

    await page.click('#qv-fit');
    const fitted = await canvasShot(page, 'view-fitted.png');
    assert.equal(diff(first, fitted), 0, 'fit to view restores the first picture');

    await page.mouseMove(cx, cy); await page.mouseDown();
    await page.mouseMove(cx + 150, cy - 60, 5); await page.mouseUp();
    const orbited = await canvasShot(page, 'view-orbited.png');
    assert.ok(diff(fitted, orbited) > 1000, 'drag orbits');
    assert.ok(analyse(orbited).differing > pannedStats.differing * 0.5, 'model still in view');
    await page.close();
  });
});

chromiumOnly('offline', () => {
  it('no page asked for anything beyond its own file', () => {
    assert.deepEqual(session.network, []);
  });
});
