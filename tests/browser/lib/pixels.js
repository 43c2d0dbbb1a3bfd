'use strict';
// Reads a PNG screenshot's pixels with the browser's own decoder (no image library needed).

/**
 * Counts pixels of `png` that differ from the background (the colour of its bottom-right pixel)
 * by more than `tolerance` in any channel, and pixels darker than `dark` in every channel.
 */
async function analyse(session, png, { tolerance = 6, dark = 40 } = {}) {
  const page = await session.context.newPage();
  try {
    return await page.evaluate(async ({ data, tolerance, dark }) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + data;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth; c.height = img.naturalHeight;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, c.width, c.height).data;
      const corner = 4 * ((c.height - 2) * c.width + c.width - 2);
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
  } finally {
    await page.close();
  }
}

/** Number of pixels that differ between two same-sized PNGs. */
async function diff(session, a, b) {
  const page = await session.context.newPage();
  try {
    return await page.evaluate(async ({ a, b }) => {
      const read = async (data) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + data;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.naturalWidth; c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, c.width, c.height).data;
      };
      const pa = await read(a), pb = await read(b);
      if (pa.length !== pb.length) return Infinity;
      let n = 0;
      for (let i = 0; i < pa.length; i += 4) {
        if (pa[i] !== pb[i] || pa[i + 1] !== pb[i + 1] || pa[i + 2] !== pb[i + 2]) n++;
      }
      return n;
    }, { a: a.toString('base64'), b: b.toString('base64') });
  } finally {
    await page.close();
  }
}

module.exports = { analyse, diff };
