'use strict';
// Headless Debian Chromium driven by playwright-core, with no network and a fresh profile.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  throw new Error('playwright-core is missing: run make deps (npm ci in qvmx2html/web/tests)');
}

const CHROMIUM = process.env.QV_CHROMIUM || '/usr/bin/chromium';

const ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  // WebGL without a GPU: ANGLE on SwiftShader.
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
];

/**
 * Starts Chromium; `initScript` runs in every page before its own scripts. Every request that is not file:, data: or blob: is refused and recorded in
 * `session.network`, so a page that reaches for the network is caught.
 */
async function launch({ extraArgs = [], initScript = null } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-chromium-'));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-downloads-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...ARGS, ...extraArgs],
    acceptDownloads: true,
    downloadsPath: downloads,
    viewport: { width: 1000, height: 700 },
  });
  if (initScript) await context.addInitScript(initScript);
  const network = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (/^(file|data|blob):/.test(url)) return route.continue();
    network.push(url);
    return route.abort();
  });
  return {
    context,
    network,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(downloads, { recursive: true, force: true });
    },
  };
}

/**
 * Opens a page file and waits until the viewer has finished (state "ready" or "error").
 * Returns the page and the viewer's state; script errors on the page are collected in `errors`.
 * With `reuse`, the session's one shared tab is navigated instead of opening a new one (the
 * caller must not close it).
 */
async function openViewer(session, pagePath, { timeout = 120000, reuse = false } = {}) {
  let page = reuse ? session.sharedPage : null;
  if (!page) {
    page = await session.context.newPage();
    page.qvErrors = [];
    page.on('pageerror', (e) => page.qvErrors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') page.qvErrors.push(m.text()); });
    if (reuse) session.sharedPage = page;
  }
  const errors = page.qvErrors = [];
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'domcontentloaded', timeout });
  await page.waitForFunction(() => ['ready', 'error'].includes(document.body.dataset.state), null,
    { timeout, polling: 15 });
  const state = await page.evaluate(() => ({ ...window.qvViewer }));
  return { page, state, errors };
}

module.exports = { launch, openViewer, CHROMIUM };
