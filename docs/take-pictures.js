'use strict';
// Pictures of the demo outputs for the README: the report page rendered by pdftoppm and
// the viewer page in headless Chromium once the model is drawn. Run after `make demo`:
//   node docs/take-pictures.js
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { launch, openViewer } = require('../qvmx2html/web/tests/lib/browser.js');

const root = path.resolve(__dirname, '..');
const out = path.join(root, 'demo-out');

async function main() {
  // At 72 dpi one unit of the 1100 x 700 page is one pixel.
  execFileSync('pdftoppm', ['-png', '-r', '72', '-singlefile', path.join(out, 'report.pdf'),
    path.join(__dirname, 'demo-report')]);

  const session = await launch();
  try {
    const { page, state, errors } = await openViewer(session, path.join(out, 'bracket.html'));
    if (state.format !== 'Binary STL' || !(state.triangles > 0) || errors.length)
      throw new Error(`the model was not drawn: ${JSON.stringify({ state, errors })}`);
    await page.raw.setViewportSize({ width: 900, height: 560 });
    // Two frames: the resize is drawn before the picture is taken.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.raw.screenshot({ path: path.join(__dirname, 'demo-page.png') });
  } finally {
    await session.close();
  }
}

main().catch((e) => { console.error(e.message); process.exit(1); });
