'use strict';
// The browsers the viewer page is tested in, behind one small interface: Debian's Chromium,
// headless, driven by playwright-core, and Debian's Firefox ESR, driven by puppeteer-core over
// WebDriver BiDi (on the display of DISPLAY, so that WebGL works: run it under xvfb-run).
// Both start with a fresh profile and no network: a page may only load file:, data: and blob:
// URLs (Chromium records any other request in `session.network`).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const CHROMIUM = process.env.QV_CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.QV_FIREFOX || '/usr/bin/firefox-esr';
const VIEWPORT = { width: 1000, height: 700 };

function need(name) {
  try {
    return require(name);
  } catch (e) {
    throw new Error(`${name} is missing: run make deps (npm ci in qvmx2html/web/tests)`);
  }
}

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  // WebGL without a GPU: ANGLE on SwiftShader.
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
];

/** A tab showing a viewer page, the same for both browsers. */
class ViewerPage {
  constructor(session, raw) {
    this.session = session;
    this.raw = raw;
    this.errors = [];
    raw.on('pageerror', (e) => this.errors.push(String(e)));
    raw.on('console', (m) => { if (m.type() === 'error') this.errors.push(m.text()); });
  }

  get chromium() { return this.session.kind === 'chromium'; }

  async goto(pagePath, timeout) {
    this.errors.length = 0;
    await this.raw.goto(pathToFileURL(pagePath).href, { waitUntil: 'domcontentloaded', timeout });
  }

  async waitFor(fn, timeout, arg) {
    if (this.chromium) await this.raw.waitForFunction(fn, arg, { timeout, polling: 15 });
    else await this.raw.waitForFunction(fn, { timeout, polling: 15 }, arg);
  }

  evaluate(fn, arg) { return this.raw.evaluate(fn, arg); }

  /** Facts about the first element matching `selector` (null when there is none). */
  element(selector) {
    return this.raw.evaluate((sel) => {
      const e = document.querySelector(sel);
      if (!e) return null;
      const r = e.getBoundingClientRect();
      const style = getComputedStyle(e);
      return { text: e.textContent, disabled: !!e.disabled, checked: !!e.checked,
        visible: r.width > 0 && r.height > 0 && style.visibility !== 'hidden' && style.display !== 'none',
        box: { x: r.x, y: r.y, width: r.width, height: r.height } };
    }, selector);
  }

  count(selector) { return this.raw.evaluate((sel) => document.querySelectorAll(sel).length, selector); }
  title() { return this.raw.title(); }
  click(selector) { return this.raw.click(selector); }

  /** A PNG of the element, with the elements of `hide` made invisible while it is taken. */
  async elementPng(selector, hide = []) {
    await this.raw.evaluate((sels) => {
      for (const s of sels) for (const e of document.querySelectorAll(s)) e.style.visibility = 'hidden';
      return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    }, hide);
    const png = this.chromium ? await this.raw.locator(selector).screenshot()
      : Buffer.from(await (await this.raw.$(selector)).screenshot());
    await this.raw.evaluate((sels) => {
      for (const s of sels) for (const e of document.querySelectorAll(s)) e.style.visibility = '';
    }, hide);
    return png;
  }

  /** Clicks `selector`, which starts a download; returns the file's name and bytes. */
  async download(selector, timeout = 60000) {
    if (this.chromium) {
      const [d] = await Promise.all([this.raw.waitForEvent('download', { timeout }), this.raw.click(selector)]);
      const file = path.join(this.session.downloads, `download-${Date.now()}`);
      await d.saveAs(file);
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      return { name: d.suggestedFilename(), bytes };
    }
    const dir = this.session.downloads;
    const before = new Set(fs.readdirSync(dir));
    await this.raw.click(selector);
    for (const start = Date.now(); Date.now() - start < timeout;) {
      const done = fs.readdirSync(dir).filter((f) => !before.has(f) && !f.endsWith('.part'));
      if (done.length && !fs.readdirSync(dir).some((f) => f.endsWith('.part'))) {
        const bytes = fs.readFileSync(path.join(dir, done[0]));
        fs.rmSync(path.join(dir, done[0]));
        return { name: done[0], bytes };
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('no download arrived');
  }

  mouseMove(x, y, steps = 1) { return this.raw.mouse.move(x, y, { steps }); }
  mouseDown() { return this.raw.mouse.down(); }
  mouseUp() { return this.raw.mouse.up(); }
  wheel(dy) { return this.chromium ? this.raw.mouse.wheel(0, dy) : this.raw.mouse.wheel({ deltaY: dy }); }
  keyDown(key) { return this.raw.keyboard.down(key); }
  keyUp(key) { return this.raw.keyboard.up(key); }
  close() { return this.raw.close(); }
}

/**
 * Starts a browser ('chromium' or 'firefox'); `initScript` runs in every page before its own
 * scripts.
 */
async function launch({ browser = 'chromium', initScript = null } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `qv-${browser}-`));
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-downloads-'));
  const session = { kind: browser, network: [], downloads, sharedPage: null };
  let closeBrowser;
  if (browser === 'chromium') {
    const { chromium } = need('playwright-core');
    const context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS,
      acceptDownloads: true, downloadsPath: downloads, viewport: VIEWPORT,
    });
    if (initScript) await context.addInitScript(initScript);
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (/^(file|data|blob):/.test(url)) return route.continue();
      session.network.push(url);
      return route.abort();
    });
    session.context = context;
    session.newPage = async () => new ViewerPage(session, await context.newPage());
    closeBrowser = () => context.close();
  } else if (browser === 'firefox') {
    if (!process.env.DISPLAY) throw new Error('Firefox draws WebGL only on a display: run the tests under xvfb-run');
    const puppeteer = need('puppeteer-core');
    const instance = await puppeteer.launch({
      browser: 'firefox', executablePath: FIREFOX, headless: false, userDataDir: profile,
      extraPrefsFirefox: {
        'browser.download.folderList': 2, 'browser.download.dir': downloads, 'browser.download.useDownloadDir': true,
        'browser.download.always_ask_before_handling_new_types': false,
        'browser.helperApps.neverAsk.saveToDisk': 'application/octet-stream',
        'browser.download.alwaysOpenPanel': false,
        // Nothing but the page's own file.
        'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': 9,
        'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': 9,
      },
    });
    session.newPage = async () => {
      const raw = await instance.newPage();
      await raw.setViewport(VIEWPORT);
      if (initScript) await raw.evaluateOnNewDocument(initScript);
      return new ViewerPage(session, raw);
    };
    closeBrowser = () => instance.close();
  } else {
    throw new Error(`unknown browser ${browser}`);
  }
  session.close = async () => {
    await closeBrowser().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(downloads, { recursive: true, force: true });
  };
  return session;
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
    page = await session.newPage();
    if (reuse) session.sharedPage = page;
  }
  await page.goto(pagePath, timeout);
  await page.waitFor(() => ['ready', 'error'].includes(document.body.dataset.state), timeout);
  const state = await page.evaluate(() => ({ ...window.qvViewer }));
  return { page, state, errors: page.errors };
}

module.exports = { launch, openViewer, CHROMIUM, FIREFOX };
