#pragma once

#include <hpdf.h>

/// The 3D entries that libharu 2.3.0 writes wrongly, written right. Everything
/// else in these dictionaries stays as libharu computes it.
///
/// libharu's faults mended here:
/// - its camera roll turns the up axis the wrong way, so C2W is no rotation
///   for any roll but 0 and 180 degrees;
/// - it writes the orbit radius CO as an integer (0.4 becomes 0);
/// - it refuses any real beyond +-32767 without a message, after which the
///   whole document refuses to be saved.
namespace Hpdf3DEntries {

/// HPDF_3DView_SetCamera with the numbers exactly as given (libharu's
/// convention: C2W's third axis is the negated, normalised camera-to-centre
/// vector and the position is centre + radius * that vector normalised), then
/// C2W and CO rewritten: roll 0 keeps libharu's axes, any other roll turns the
/// left and up axes about the line of sight; CO is the radius as a real.
HPDF_STATUS SetCamera(HPDF_Dict view, HPDF_REAL coox, HPDF_REAL cooy, HPDF_REAL cooz,
                      HPDF_REAL c2cx, HPDF_REAL c2cy, HPDF_REAL c2cz, HPDF_REAL radius, HPDF_REAL roll);

/// HPDF_Page_Create3DC3DMeasure whose anchor points survive coordinates
/// beyond +-32767 (written as integers) and non-finite ones.
HPDF_3DMeasure Create3DC3DMeasure(HPDF_Page page, HPDF_Point3D anchor, HPDF_Point3D textAnchor);

/// Adds a number that every PDF reader can take: a real within +-32767, else
/// the nearest integer (clamped to the 32-bit range); NaN becomes 0.
HPDF_STATUS AddNumber(HPDF_Array array, HPDF_REAL value);

} // namespace Hpdf3DEntries
