'use strict';
// Reads a PNG screenshot's pixels with the browser's own decoder (no image library needed).

// Installed in a scratch page as window.readPng: PNG bytes (base64) to RGBA pixels.
const READ_PNG = `async (data) => {
  const img = new Image();
  img.src = 'data:image/png;base64,' + data;
  await img.decode();
  const c = document.createElement('canvas');
  c.width = img.naturalWidth; c.height = img.naturalHeight;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  return { px: g.getImageData(0, 0, c.width, c.height).data, width: c.width, height: c.height };
}`;

/** Runs `body(args)` in a scratch page that has window.readPng. */
async function inPage(session, body, args) {
  const page = await session.context.newPage();
  try {
    await page.evaluate(`window.readPng = ${READ_PNG}`);
    return await page.evaluate(body, args);
  } finally {
    await page.close();
  }
}

/**
 * Counts pixels of `png` that differ from the background (the colour of its bottom-right pixel)
 * by more than `tolerance` in any channel, and pixels darker than `dark` in every channel.
 */
async function analyse(session, png, { tolerance = 6, dark = 40 } = {}) {
  return inPage(session, async ({ data, tolerance, dark }) => {
    const { px, width, height } = await window.readPng(data);
    const corner = 4 * ((height - 2) * width + width - 2);
    const background = [px[corner], px[corner + 1], px[corner + 2]];
    let differing = 0, darkPixels = 0;
    for (let i = 0; i < px.length; i += 4) {
      const r = px[i], gr = px[i + 1], b = px[i + 2];
      if (Math.abs(r - background[0]) > tolerance || Math.abs(gr - background[1]) > tolerance ||
          Math.abs(b - background[2]) > tolerance) differing++;
      if (r < dark && gr < dark && b < dark) darkPixels++;
    }
    return { pixels: px.length / 4, background, differing, darkPixels };
  }, { data: png.toString('base64'), tolerance, dark });
}

/** Number of pixels that differ between two same-sized PNGs. */
async function diff(session, a, b) {
  return inPage(session, async ({ a, b }) => {
    const pa = (await window.readPng(a)).px, pb = (await window.readPng(b)).px;
    if (pa.length !== pb.length) return Infinity;
    let n = 0;
    for (let i = 0; i < pa.length; i += 4) {
      if (pa[i] !== pb[i] || pa[i + 1] !== pb[i + 1] || pa[i + 2] !== pb[i + 2]) n++;
    }
    return n;
  }, { a: a.toString('base64'), b: b.toString('base64') });
}

module.exports = { analyse, diff };
