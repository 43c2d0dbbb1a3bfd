'use strict';
// The viewer page in headless Chromium: pages written by qvmx2html must decode to the model's
// exact bytes, offer them for saving, show meshes with their feature edges, and say clearly
// what is wrong with a damaged page. Run: node viewer.test.js (see CMakeLists.txt for the
// environment that points it at the built converter).
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch, openViewer } = require('./lib/browser');
const models = require('./lib/models');
const { analyse, diff } = require('./lib/pixels');

const ARTIFACTS = process.env.QV_ARTIFACTS || path.join(os.tmpdir(), 'qv-browser-artifacts');
const EXAMPLE = path.join(models.ROOT, 'examples', 'bracket.qvmx');
const ENCODINGS = [{ name: 'Base-122', encoding: 1 }, { name: 'Base64', encoding: 0 }];

let session;
before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  session = await launch();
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
  const shown = await page.locator('#qv-sha256').textContent();
  assert.equal(shown, models.sha256(bytes), `${label}: SHA-256 shown on the page`);
  assert.deepEqual(errors, [], `${label}: script errors`);
  return state;
}

describe('pages decode to the exact model bytes', () => {
  for (const { name, encoding } of ENCODINGS) {
    it(`${name}: every length from 1 to 64 bytes`, async () => {
      for (let n = 1; n <= 64; n++) {
        const state = await expectExactBytes(`${n} bytes`, models.randomBytes(n, n), { encoding });
        // The fast path: Base-122 with WebAssembly.
        assert.equal(state.decoder, encoding ? 'WasmBase122Decoder' : 'Base64Decoder');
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

  it('Base-122: every one-byte model (the single byte decides between one and two characters)', async () => {
    for (let b = 0; b < 256; b++) await expectExactBytes(`byte ${b}`, Buffer.from([b]), { encoding: 1 });
  });

  it('Base-122: models whose last 7-bit group is one of the six paired values', async () => {
    for (const { label, bytes } of models.illegalLastGroupModels()) {
      await expectExactBytes(label, bytes, { encoding: 1 });
      await expectExactBytes(`${label}, 3 chunks`, bytes, { encoding: 1, chunks: 3 });
    }
  });

  it('Base-122: 12 MiB of random bytes', async () => {
    await expectExactBytes('12 MiB', models.randomBytes(12 << 20, 12), { encoding: 1 });
  });
});

describe('browsers without WebAssembly or WebCrypto decode and hash in plain JavaScript', () => {
  let plain;
  before(async () => {
    plain = await launch({ initScript: () => {
      delete window.WebAssembly;
      Object.defineProperty(Crypto.prototype, 'subtle', { get: () => undefined });
    } });
  });
  after(async () => { if (plain) await plain.close(); });

  it('Base-122 and Base64: lengths 1 to 64, one-byte models, shortened endings, chunks', async () => {
    const cases = [];
    for (let n = 1; n <= 64; n++) cases.push([`${n} bytes`, models.randomBytes(n, n + 1000)]);
    for (let b = 0; b < 256; b++) cases.push([`byte ${b}`, Buffer.from([b])]);
    for (const { label, bytes } of models.illegalLastGroupModels()) cases.push([label, bytes]);
    cases.push(['256 KiB', models.randomBytes(256 << 10, 3)]);
    for (const [label, bytes] of cases) {
      const state = await expectExactBytes(label, bytes, { encoding: 1 }, plain);
      assert.equal(state.decoder, 'Base122Decoder', label);
    }
    for (const [label, bytes] of cases.filter((c, i) => i % 5 === 0)) {
      await expectExactBytes(`${label}, 3 chunks`, bytes, { encoding: 1, chunks: 3 }, plain);
      await expectExactBytes(`${label}, Base64`, bytes, { encoding: 0 }, plain);
    }
  });

  it('a damaged Base-122 text is reported', async () => {
    const pagePath = models.writePage(models.randomBytes(5000, 2));
    fs.writeFileSync(pagePath, fs.readFileSync(pagePath, 'utf8').replace('<script> var data = ["', '<script> var data = ["\u0100'));
    const { page, state } = await openViewer(plain, pagePath);
    assert.equal(state.phase, 'error');
    assert.match(state.error, /damaged/);
    await page.close();
  });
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
      for (const lead of [0, 1, 6]) {
        for (const chunks of [1, 3]) {
          const bytes = models.markupModel(text, { lead });
          const pagePath = models.writePage(bytes, { encoding: 1, chunks });
          const { page, state, errors } = await openViewer(session, pagePath);
          const label = `${JSON.stringify(text)} after ${lead} groups, ${chunks} chunk(s)`;
          assert.equal(state.sha256, models.sha256(bytes), label);
          assert.equal(await page.locator('#pwned').count(), 0, `${label}: injected element`);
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
    it(`${name}: the saved file is the model, named after the page`, async () => {
      const bytes = models.randomBytes(300001, encoding + 5);
      const pagePath = models.writePage(bytes, { encoding, name: 'Pump Housing' });
      const { page } = await openViewer(session, pagePath);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#qv-save')]);
      assert.equal(download.suggestedFilename(), 'Pump Housing.qvmx');
      const saved = path.join(models.scratchDir(), `saved-${encoding}.qvmx`);
      await download.saveAs(saved);
      assert.ok(fs.readFileSync(saved).equals(bytes), 'saved bytes equal the model');
      await page.close();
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
      assert.ok(await page.locator('#qv-error').isVisible(), `${label}: message shown`);
      assert.match(await page.locator('#qv-error').textContent(), message, label);
      assert.ok(await page.locator('#qv-save').isDisabled(), `${label}: save button`);
      assert.deepEqual(errors, [], label);
      await page.close();
    }
  });
});

describe('a browser that cannot hold the model', () => {
  it('says so on the page instead of failing silently', async () => {
    // Every buffer of a megabyte or more is refused, as on a browser short of memory.
    const tight = await launch({ initScript: () => {
      const Real = ArrayBuffer;
      window.ArrayBuffer = function ArrayBuffer(n, options) {
        if (n >= 1 << 20) throw new RangeError('Array buffer allocation failed');
        return new Real(n, options);
      };
    } });
    try {
      const { page, state, errors } = await openViewer(tight, models.writePage(models.randomBytes(3000, 8)));
      assert.equal(state.phase, 'error');
      assert.match(state.error, /cannot hold the model data/);
      assert.ok(await page.locator('#qv-error').isVisible());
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
      assert.equal(await page.locator('#qv-canvas').isVisible(), triangles > 0, `${label}: canvas`);
      assert.equal(await page.locator('#qv-note').isVisible(), triangles === 0, `${label}: note`);
      if (triangles === 0) assert.match(await page.locator('#qv-note').textContent(), /not in a format this page can show/);
      assert.ok(await page.locator('#qv-save').isEnabled(), `${label}: save button`);
      assert.deepEqual(errors, [], label);
      await page.close();
    }
  });
});

describe('3D view of the example mesh', () => {
  async function canvasShot(page, name) {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // The toolbar and hint float over the canvas; mask them so only the drawing counts.
    const png = await page.locator('#qv-canvas').screenshot({
      mask: [page.locator('#qv-viewbar'), page.locator('#qv-hint')], maskColor: '#EDF1F6' });
    fs.writeFileSync(path.join(ARTIFACTS, name), png);
    return png;
  }

  it('the mesh is drawn, and feature edges only when emscript.js is embedded', async () => {
    const bytes = fs.readFileSync(EXAMPLE);
    const shots = {};
    for (const featureEdge of [true, false]) {
      const { page, state } = await openViewer(session, models.writePage(bytes, { featureEdge, name: 'bracket' }));
      assert.equal(state.format, 'Binary STL');
      assert.equal(state.edgeSegments > 0, featureEdge, 'edge segments computed');
      assert.equal(await page.locator('#qv-edges-label').isVisible(), featureEdge, 'edge switch shown');
      shots[featureEdge] = await analyse(session, await canvasShot(page, `bracket-edges-${featureEdge}.png`));
      await page.close();
    }
    for (const s of Object.values(shots)) assert.ok(s.differing > s.pixels * 0.1, `mesh covers the canvas: ${JSON.stringify(s)}`);
    assert.ok(shots.true.darkPixels > 400, `edges drawn: ${JSON.stringify(shots.true)}`);
    assert.ok(shots.false.darkPixels < 20, `no edges without the script: ${JSON.stringify(shots.false)}`);
  });

  it('orbit, zoom and pan change the picture; fit to view brings the first picture back', async () => {
    const { page } = await openViewer(session, models.writePage(fs.readFileSync(EXAMPLE)));
    const box = await page.locator('#qv-canvas').boundingBox();
    const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    const first = await canvasShot(page, 'view-first.png');

    await page.mouse.move(cx, cy);
    await page.mouse.wheel(0, 400);
    const zoomed = await canvasShot(page, 'view-zoomed-out.png');
    assert.ok(await diff(session, first, zoomed) > 1000, 'wheel zooms');

    await page.keyboard.down('Shift');
    await page.mouse.move(cx, cy); await page.mouse.down();
    await page.mouse.move(cx + 120, cy + 40, { steps: 4 }); await page.mouse.up();
    await page.keyboard.up('Shift');
    const panned = await canvasShot(page, 'view-panned.png');
    assert.ok(await diff(session, zoomed, panned) > 1000, 'shift-drag pans');
    const pannedStats = await analyse(session, panned);

    await page.click('#qv-fit');
    const fitted = await canvasShot(page, 'view-fitted.png');
    assert.equal(await diff(session, first, fitted), 0, 'fit to view restores the first picture');

    await page.mouse.move(cx, cy); await page.mouse.down();
    await page.mouse.move(cx + 150, cy - 60, { steps: 5 }); await page.mouse.up();
    const orbited = await canvasShot(page, 'view-orbited.png');
    assert.ok(await diff(session, fitted, orbited) > 1000, 'drag orbits');
    assert.ok((await analyse(session, orbited)).differing > pannedStats.differing * 0.5, 'model still in view');
    await page.close();
  });
});

describe('offline', () => {
  it('no page asked for anything beyond its own file', () => {
    assert.deepEqual(session.network, []);
  });
});
