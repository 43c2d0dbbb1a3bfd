#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <hpdf.h>

#include "DocumentSink.h"

/// The one place that reaches past libharu 2.3.0's interface: the 3D entries it
/// writes wrongly, written right, and the calls it cannot be trusted with,
/// guarded. Everything else in these dictionaries stays as libharu computes it.
///
/// libharu's faults mended here:
/// - its camera roll turns the up axis the wrong way, so C2W is no rotation
///   for any roll but 0 and 180 degrees;
/// - it writes the orbit radius CO as an integer (0.4 becomes 0);
/// - it refuses any real beyond +-32767 without a message, after which the
///   whole document refuses to be saved;
/// - its model loader frees a stream it has already registered with the
///   document when the data is neither U3D nor PRC (the document's own free
///   then aborts), reads the whole model into memory, and frees memory twice
///   when that fails; the model's stream is made here instead, its data taken
///   from the file only while the document is written;
/// - it saves only to a file it opens itself at the final path (destroying what
///   was there before it writes a byte) and never checks its close, or into
///   memory; the document is written through a sink of the caller's instead,
///   which takes the model's data as ranges of its file;
/// - it activates the 3D annotation with the toolbar hidden, gives it an empty
///   appearance (readers without 3D show nothing, mupdf reports errors) and no
///   print flag;
/// - it writes the header of a document with 3D content as PDF 1.3, and the
///   type of a 3D view under the key TYPE instead of Type;
/// - it offers no way to create a view but through its memory manager, which
///   only its internal structures hold;
/// - its strings end at the first zero byte, so a text in UTF-16 (the only way
///   to give readers a euro sign in a text string) cannot pass through its
///   calls, and it has no call for an annotation's /Contents.
namespace Hpdf3DEntries {

/// Makes the document declare PDF 1.7 in its header: 3D annotations need 1.6,
/// their toolbar entry and lighting schemes 1.7.
void DeclarePdf17(HPDF_Doc pdf);

/// The model's stream dictionary, as HPDF_LoadU3DFromFile makes it (/Type /3D,
/// /Subtype /U3D or /PRC, the file's bytes as its data), but with the data taken
/// from the file while the document is written, never held whole: SaveThrough
/// hands it to its sink as ranges of the file; any other save reads it in
/// 1 MiB blocks.
/// Refused, with null and an error through the document's error handler: a
/// file that does not open (HPDF_FILE_OPEN_ERROR and the errno value, as
/// libharu reports it), one that is no regular file or holds neither a whole
/// U3D model nor PRC data (HPDF_INVALID_U3D_DATA), or one too large for a PDF
/// that libharu writes (HPDF_INVALID_U3D_DATA). A named pipe is never waited on.
HPDF_U3D LoadU3DFromFile(HPDF_Doc pdf, const char* path);

/// Writes the document into `sink` as HPDF_SaveToFile writes it into a file.
/// The data of a model from LoadU3DFromFile reaches the sink as Copy calls
/// (the file's bytes are never read into memory), everything else as Write
/// calls. A sink that fails is reported as HPDF_FILE_IO_ERROR with its errno
/// value as the detail. After an earlier error libharu refuses the document as
/// it always does, without calling the sink.
HPDF_STATUS SaveThrough(HPDF_Doc pdf, DocumentSink& sink);

/// Reports a failure of the run's own through the document's error handler.
void RaiseError(HPDF_Doc pdf, HPDF_STATUS error, HPDF_STATUS detail);

/// HPDF_Page_Create3DAnnot activated with the 3D toolbar shown, and printed
/// with the page (/F 4).
HPDF_Annotation Create3DAnnot(HPDF_Page page, HPDF_Rect rect, HPDF_U3D u3d);

/// Gives the annotation a normal appearance: a form XObject of the given size
/// drawn by `content` (page operators), with `font` as its resource /F1 and
/// `image` as its resource /Im1 (each none when null). It replaces libharu's
/// empty appearance dictionary.
HPDF_STATUS SetNormalAppearance(HPDF_Doc pdf, HPDF_Annotation annot, HPDF_REAL width, HPDF_REAL height,
                                const std::string& content, HPDF_Font font, HPDF_Dict image = nullptr);

/// An image XObject of `width` x `height` DeviceRGB pixels, 8 bits each, rows
/// from the top, Flate-compressed when the document is written (libharu's own
/// image loaders compress only when the whole document does). Null, with the
/// document's error left as it was, when libharu cannot hold it.
HPDF_Dict CreateRgbImage(HPDF_Doc pdf, int width, int height, const std::uint8_t* rgb);

/// The camera numbers of a 3D view as they stand in its dictionary: the 12
/// numbers of /C2W, the perspective projection's /FOV in degrees and the name
/// of its /PS ("Min" when absent). False when the view has no such entries or
/// its projection is not perspective.
bool ViewCameraNumbers(HPDF_Dict view, std::array<double, 12>& c2w, double& fieldOfView, std::string& span);

/// HPDF_Create3DView in the model's own memory, named `name`, typed /Type /3DView.
HPDF_Dict Create3DView(HPDF_U3D u3d, const char* name);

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

/// HPDF_3DC3DMeasure_SetText for a code-page-1252 text: the text string of
/// PdfTextString, so that bytes above 0x7F reach 3D readers as the characters
/// they stand for. An ASCII text stays exactly what libharu writes.
HPDF_STATUS Set3DC3DMeasureText(HPDF_3DMeasure measure, const std::string& text);

/// The document information's /Title, the code-page-1252 `text` as a text
/// string (PdfTextString); HPDF_SetInfoAttr's own string when it is ASCII.
HPDF_STATUS SetTitle(HPDF_Doc pdf, const std::string& text);

/// The annotation's /Contents, the text readers give to assistive technology
/// and show on hover: the code-page-1252 `text` as a text string.
HPDF_STATUS SetContents(HPDF_Annotation annot, const std::string& text);

/// Adds a number that every PDF reader can take: a real within +-32767, else
/// the nearest integer (clamped to the 32-bit range); NaN becomes 0.
HPDF_STATUS AddNumber(HPDF_Array array, HPDF_REAL value);

} // namespace Hpdf3DEntries
