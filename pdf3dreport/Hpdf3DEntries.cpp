#include "Hpdf3DEntries.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

#include <hpdf_u3d.h>

#include <sys/stat.h>
#include <unistd.h>

#include "PdfTextString.h"
#include "RegularFile.h"

namespace Hpdf3DEntries {
namespace {

// libharu's real objects hold at most +-32767; NaN and infinities fail too.
bool FitsReal(HPDF_REAL value)
{
    return std::fabs(value) <= HPDF_LIMIT_MAX_REAL;
}

bool FitsReal(const HPDF_Point3D& p)
{
    return FitsReal(p.x) && FitsReal(p.y) && FitsReal(p.z);
}

HPDF_INT32 NearestInteger(HPDF_REAL value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<HPDF_REAL>(HPDF_LIMIT_MAX_INT))
        return HPDF_LIMIT_MAX_INT;
    if (value <= static_cast<HPDF_REAL>(HPDF_LIMIT_MIN_INT))
        return HPDF_LIMIT_MIN_INT;
    return static_cast<HPDF_INT32>(std::lround(value));
}

HPDF_STATUS AddDictNumber(HPDF_Dict dict, const char* key, HPDF_REAL value)
{
    if (FitsReal(value))
        return HPDF_Dict_AddReal(dict, key, value);
    return HPDF_Dict_AddNumber(dict, key, NearestInteger(value));
}

HPDF_STATUS AddDictPoint(HPDF_Dict dict, const char* key, const HPDF_Point3D& p)
{
    HPDF_Array array = HPDF_Array_New(dict->mmgr);
    if (!array)
        return HPDF_Error_GetCode(dict->error);
    AddNumber(array, p.x);
    AddNumber(array, p.y);
    AddNumber(array, p.z);
    return HPDF_Dict_Add(dict, key, array); // replaces libharu's entry
}

// libharu answers a real beyond +-32767 only by setting the document's error,
// without calling the handler, and HPDF_SaveToFile then refuses the whole
// document. The callers below rewrite every entry concerned, so that refusal
// alone is withdrawn; an error that was there before is left in place.
bool ErrorClear(HPDF_Error error)
{
    return error && HPDF_Error_GetCode(error) == HPDF_OK;
}

void WithdrawRangeRefusal(HPDF_Error error, bool wasClear)
{
    if (wasClear && HPDF_Error_GetCode(error) == HPDF_REAL_OUT_OF_RANGE)
        HPDF_Error_Reset(error);
}

// An object behind libharu's proxy, the form in which a dictionary holds an
// indirect object.
void* Resolved(void* object)
{
    if (object && (static_cast<HPDF_Obj_Header*>(object)->obj_class & HPDF_OCLASS_ANY) == HPDF_OCLASS_PROXY)
        return static_cast<HPDF_Proxy>(object)->obj;
    return object;
}

HPDF_UINT16 ClassOf(void* object)
{
    return static_cast<HPDF_UINT16>(static_cast<HPDF_Obj_Header*>(object)->obj_class & HPDF_OCLASS_ANY);
}

// A dictionary's entry of class `objectClass` (any class for HPDF_OCLASS_ANY),
// else null. HPDF_Dict_GetItem answers an entry of another class by setting
// the document's error, after which the document cannot be saved.
void* Entry(HPDF_Dict dict, const char* key, HPDF_UINT16 objectClass)
{
    if (!dict || !dict->list)
        return nullptr;
    for (HPDF_UINT i = 0; i < dict->list->count; ++i) {
        const auto element = static_cast<HPDF_DictElement>(dict->list->obj[i]);
        if (std::strcmp(element->key, key) != 0)
            continue;
        void* value = Resolved(element->value);
        return value && (objectClass == HPDF_OCLASS_ANY || ClassOf(value) == objectClass) ? value : nullptr;
    }
    return nullptr;
}

// A real or an integer object's value.
bool AsNumber(void* object, double& value)
{
    if (!object)
        return false;
    if (ClassOf(object) == HPDF_OCLASS_REAL)
        value = static_cast<HPDF_Real>(object)->value;
    else if (ClassOf(object) == HPDF_OCLASS_NUMBER)
        value = static_cast<HPDF_Number>(object)->value;
    else
        return false;
    return true;
}

// left, up and view axes of C2W, in libharu's order.
using Axes = std::array<HPDF_REAL, 9>;

// libharu's own axes for roll 0, taken from libharu itself on a scratch
// dictionary, so that a camera without roll stays exactly what libharu writes.
bool LibharuAxes(HPDF_MMgr mmgr, HPDF_REAL c2cx, HPDF_REAL c2cy, HPDF_REAL c2cz, Axes& axes)
{
    HPDF_Dict scratch = HPDF_Dict_New(mmgr);
    if (!scratch)
        return false;
    bool ok = HPDF_3DView_SetCamera(scratch, 0, 0, 0, c2cx, c2cy, c2cz, 1, 0) == HPDF_OK;
    auto c2w = ok ? static_cast<HPDF_Array>(HPDF_Dict_GetItem(scratch, "C2W", HPDF_OCLASS_ARRAY)) : nullptr;
    ok = c2w && HPDF_Array_Items(c2w) == 12;
    for (HPDF_UINT i = 0; ok && i < axes.size(); ++i) {
        auto real = static_cast<HPDF_Real>(HPDF_Array_GetItem(c2w, i, HPDF_OCLASS_REAL));
        ok = real != nullptr;
        if (ok)
            axes[i] = real->value;
    }
    HPDF_Dict_Free(scratch);
    return ok;
}

// Turns left and up about the line of sight; libharu's own roll adds the
// rotated left to up instead of subtracting it, which shears the frame.
void Roll(Axes& axes, HPDF_REAL degrees)
{
    if (degrees == 0)
        return;
    const double angle = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (std::size_t i = 0; i < 3; ++i) {
        const double left = axes[i];
        const double up = axes[3 + i];
        axes[i] = static_cast<HPDF_REAL>(left * c + up * s);
        axes[3 + i] = static_cast<HPDF_REAL>(up * c - left * s);
    }
}

// The U3D file header: block type, data size, metadata size, version,
// profile, declaration size, then the file's size as 64 bits little-endian.
constexpr std::size_t kU3DFileSizeOffset = 24;
constexpr std::size_t kU3DHeaderSize = kU3DFileSizeOffset + 8;

// libharu counts a stream's size and the document's offsets in 32 bits; the
// rest of the report needs far less than the room kept here.
constexpr std::uint64_t kLargestModel = 0xFFFFFFFFu - (std::uint64_t{64} << 20);

// The blocks the model is read in; libharu asks for 4 KiB at a time.
constexpr std::size_t kModelBlock = std::size_t{1} << 20;

enum class ModelKind { None, U3D, PRC };

// PRC data, a whole U3D model (a U3D file states its own size in its header;
// a shorter file was cut off, by an interrupted export say, and would embed a
// model no reader shows), or neither.
ModelKind KindOfModel(int fd, std::uint64_t fileSize)
{
    unsigned char head[kU3DHeaderSize] = {};
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::pread(fd, head + got, sizeof head - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got >= 3 && std::memcmp(head, "PRC", 3) == 0)
        return ModelKind::PRC;
    if (got < sizeof head || std::memcmp(head, "U3D\0", 4) != 0)
        return ModelKind::None;
    std::uint64_t statedSize = 0;
    for (std::size_t i = 8; i-- > 0;)
        statedSize = (statedSize << 8) | head[kU3DFileSizeOffset + i];
    return fileSize >= statedSize ? ModelKind::U3D : ModelKind::None;
}

// The model file behind the stream. Exactly the size the file had when it was
// opened is written; a file that shrinks meanwhile fails the save.
struct ModelSource
{
    UniqueFd fd;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;       // of the next byte handed out
    std::vector<HPDF_BYTE> block;   // read ahead, when the bytes are read at all
    std::size_t begin = 0, end = 0; // what of `block` is not handed out yet
};

// The save in progress, which libharu's callbacks for the model streams cannot
// be given otherwise (one document is saved at a time).
//
// libharu copies a stream without filter into the document block by block:
// it reads a block into its buffer and hands that very buffer to the writer.
// During a save the model's reader therefore leaves the buffer alone and notes
// which part of the file it stands for; the writer, handed that buffer next,
// passes the file range on to the sink instead of the bytes. A block that comes
// to the writer in any other way while one is noted fails the save rather than
// writing bytes that were never read.
struct SaveInProgress
{
    DocumentSink& sink;
    const HPDF_BYTE* notedBlock = nullptr;
    HPDF_UINT notedSize = 0;
    int notedFd = -1;
    std::uint64_t notedOffset = 0;
};
SaveInProgress* g_save = nullptr;

ModelSource& SourceOf(HPDF_Stream stream)
{
    return *static_cast<ModelSource*>(stream->attr);
}

// Hands out the next block without reading it: the writer copies it from the file.
HPDF_STATUS NoteModelBlock(ModelSource& source, HPDF_BYTE* ptr, HPDF_UINT* size)
{
    const auto given = static_cast<HPDF_UINT>(std::min<std::uint64_t>(*size, source.size - source.offset));
    if (given > 0) {
        g_save->notedBlock = ptr;
        g_save->notedSize = given;
        g_save->notedFd = source.fd.Get();
        g_save->notedOffset = source.offset;
    }
    source.offset += given;
    *size = given;
    return source.offset < source.size ? HPDF_OK : HPDF_STREAM_EOF;
}

HPDF_STATUS ReadModel(HPDF_Stream stream, HPDF_BYTE* ptr, HPDF_UINT* size)
{
    ModelSource& source = SourceOf(stream);
    if (g_save && !g_save->notedBlock)
        return NoteModelBlock(source, ptr, size);
    HPDF_UINT given = 0;
    while (given < *size && source.offset < source.size) {
        if (source.begin == source.end) {
            if (source.block.empty())
                source.block.resize(kModelBlock);
            const std::uint64_t left = source.size - source.offset;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(source.block.size(), left));
            const ssize_t n = ::pread(source.fd.Get(), source.block.data(), want, static_cast<off_t>(source.offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *size = given;
                return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, n < 0 ? static_cast<HPDF_STATUS>(errno) : 0);
            }
            source.begin = 0;
            source.end = static_cast<std::size_t>(n);
        }
        const std::size_t taken = std::min<std::size_t>(*size - given, source.end - source.begin);
        std::memcpy(ptr + given, source.block.data() + source.begin, taken);
        source.begin += taken;
        source.offset += taken;
        given += static_cast<HPDF_UINT>(taken);
    }
    *size = given;
    // The end is told without setting the document's error, which would refuse it.
    return source.offset < source.size ? HPDF_OK : HPDF_STREAM_EOF;
}

HPDF_STATUS SeekModel(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode)
{
    ModelSource& source = SourceOf(stream);
    std::int64_t target = pos;
    if (mode == HPDF_SEEK_CUR)
        target += static_cast<std::int64_t>(source.offset);
    else if (mode == HPDF_SEEK_END)
        target += static_cast<std::int64_t>(source.size);
    if (target < 0 || static_cast<std::uint64_t>(target) > source.size)
        return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, 0);
    source.offset = static_cast<std::uint64_t>(target);
    source.begin = source.end = 0;
    return HPDF_OK;
}

HPDF_INT32 TellModel(HPDF_Stream stream)
{
    return static_cast<HPDF_INT32>(SourceOf(stream).offset);
}

HPDF_UINT32 ModelSize(HPDF_Stream stream)
{
    return static_cast<HPDF_UINT32>(SourceOf(stream).size);
}

void FreeModel(HPDF_Stream stream)
{
    std::unique_ptr<ModelSource> owned(static_cast<ModelSource*>(stream->attr));
    stream->attr = nullptr;
    owned.reset();
}

HPDF_STATUS WriteToSink(HPDF_Stream stream, const HPDF_BYTE* ptr, HPDF_UINT size)
{
    SaveInProgress& save = *static_cast<SaveInProgress*>(stream->attr);
    int error = 0;
    if (!save.notedBlock) {
        error = save.sink.Write(ptr, size);
    } else if (ptr == save.notedBlock && size == save.notedSize) {
        error = save.sink.Copy(save.notedFd, save.notedOffset, size);
        save.notedBlock = nullptr;
    } else {
        error = EIO;
    }
    if (error != 0)
        return HPDF_SetError(stream->error, HPDF_FILE_IO_ERROR, static_cast<HPDF_STATUS>(error));
    return HPDF_OK;
}

// Replaces the string libharu wrote under `key` with the text string of the
// code-page-1252 `text` when that is not the bytes themselves: a hexadecimal
// string, which libharu writes whole, zero bytes and all.
HPDF_STATUS ReplaceWithTextString(HPDF_Dict dict, const char* key, const std::string& text)
{
    std::string pdfText = PdfTextString(text);
    if (pdfText == text)
        return HPDF_OK;
    HPDF_Binary binary = HPDF_Binary_New(dict->mmgr, reinterpret_cast<HPDF_BYTE*>(pdfText.data()),
                                         static_cast<HPDF_UINT>(pdfText.size()));
    if (!binary)
        return HPDF_Error_GetCode(dict->error);
    return HPDF_Dict_Add(dict, key, binary);
}

} // namespace

HPDF_U3D LoadU3DFromFile(HPDF_Doc pdf, const char* path)
{
    // A document that already failed is refused as libharu refuses it.
    if (!HPDF_HasDoc(pdf))
        return nullptr;
    int error = 0;
    auto source = std::make_unique<ModelSource>();
    source->fd = OpenRegularFile(path, error);
    if (!source->fd) {
        // libharu opened the model with fopen: a folder opened, then held no model.
        if (error == EISDIR || error == EINVAL)
            HPDF_RaiseError(&pdf->error, HPDF_INVALID_U3D_DATA, 0);
        else
            HPDF_RaiseError(&pdf->error, HPDF_FILE_OPEN_ERROR, static_cast<HPDF_STATUS>(error));
        return nullptr;
    }
    struct stat info = {};
    const bool sized = ::fstat(source->fd.Get(), &info) == 0 && info.st_size >= 0;
    source->size = sized ? static_cast<std::uint64_t>(info.st_size) : 0;
    const ModelKind kind = sized ? KindOfModel(source->fd.Get(), source->size) : ModelKind::None;
    if (kind == ModelKind::None || source->size > kLargestModel) {
        HPDF_RaiseError(&pdf->error, HPDF_INVALID_U3D_DATA, 0);
        return nullptr;
    }

    HPDF_Dict model = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
    if (!model)
        return nullptr;
    HPDF_Stream reader =
        HPDF_CallbackReader_New(pdf->mmgr, ReadModel, SeekModel, TellModel, ModelSize, source.get());
    if (!reader)
        return nullptr; // the memory stream stays; the document's error refuses the save
    reader->free_fn = FreeModel;
    source.release(); // the stream owns it now
    HPDF_Stream_Free(model->stream);
    model->stream = reader;
    model->filter = HPDF_STREAM_FILTER_NONE;
    HPDF_Dict_AddName(model, "Type", "3D");
    HPDF_Dict_AddName(model, "Subtype", kind == ModelKind::PRC ? "PRC" : "U3D");
    return model;
}

HPDF_STATUS SaveThrough(HPDF_Doc pdf, DocumentSink& sink)
{
    if (!pdf)
        return HPDF_SaveToStream(pdf);
    // libharu saves into the document's own stream, a memory stream it makes
    // when there is none; given a writer instead, it writes through it.
    SaveInProgress save{sink};
    HPDF_Stream writer = HPDF_CallbackWriter_New(pdf->mmgr, WriteToSink, &save);
    if (!writer)
        return HPDF_CheckError(&pdf->error);
    HPDF_Stream own = pdf->stream;
    pdf->stream = writer;
    g_save = &save;
    HPDF_STATUS status = HPDF_SaveToStream(pdf);
    g_save = nullptr;
    pdf->stream = own;
    HPDF_Stream_Free(writer);
    if (status == HPDF_OK && save.notedBlock)
        status = HPDF_RaiseError(&pdf->error, HPDF_FILE_IO_ERROR, EIO); // a model block never written
    return status;
}

void RaiseError(HPDF_Doc pdf, HPDF_STATUS error, HPDF_STATUS detail)
{
    if (pdf)
        HPDF_RaiseError(&pdf->error, error, detail);
}

void DeclarePdf17(HPDF_Doc pdf)
{
    if (pdf)
        pdf->pdf_version = HPDF_VER_17;
}

HPDF_Annotation Create3DAnnot(HPDF_Page page, HPDF_Rect rect, HPDF_U3D u3d)
{
    HPDF_Annotation annot = HPDF_Page_Create3DAnnot(page, rect, u3d);
    if (!annot)
        return annot;
    // libharu activates the annotation on page view but hides the 3D toolbar;
    // the report's readers need the toolbar.
    auto activation = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(annot, "3DA", HPDF_OCLASS_DICT));
    if (activation)
        HPDF_Dict_AddBoolean(activation, "TB", HPDF_TRUE);
    // A printed report shows the model's appearance where the model stands:
    // annotation flag 3, Print.
    HPDF_Dict_AddNumber(annot, "F", 4);
    return annot;
}

HPDF_STATUS SetNormalAppearance(HPDF_Doc pdf, HPDF_Annotation annot, HPDF_REAL width, HPDF_REAL height,
                                const std::string& content, HPDF_Font font, HPDF_Dict image)
{
    if (!pdf || !annot)
        return HPDF_INVALID_OBJECT;
    HPDF_Dict form = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
    if (!form)
        return HPDF_Error_GetCode(&pdf->error);
    HPDF_Dict_AddName(form, "Type", "XObject");
    HPDF_Dict_AddName(form, "Subtype", "Form");
    HPDF_Array box = HPDF_Array_New(pdf->mmgr);
    if (!box)
        return HPDF_Error_GetCode(&pdf->error);
    HPDF_Dict_Add(form, "BBox", box);
    for (HPDF_REAL value : {HPDF_REAL{0}, HPDF_REAL{0}, width, height})
        AddNumber(box, value);
    if (font || image) {
        HPDF_Dict resources = HPDF_Dict_New(pdf->mmgr);
        if (!resources)
            return HPDF_Error_GetCode(&pdf->error);
        HPDF_Dict_Add(form, "Resources", resources);
        for (const auto& [kind, name, object] : {std::tuple{"Font", "F1", static_cast<void*>(font)},
                                                 std::tuple{"XObject", "Im1", static_cast<void*>(image)}}) {
            if (!object)
                continue;
            HPDF_Dict named = HPDF_Dict_New(pdf->mmgr);
            if (!named)
                return HPDF_Error_GetCode(&pdf->error);
            HPDF_Dict_Add(resources, kind, named);
            HPDF_Dict_Add(named, name, object);
        }
    }
    HPDF_Stream_Write(form->stream, reinterpret_cast<const HPDF_BYTE*>(content.data()),
                      static_cast<HPDF_UINT>(content.size()));

    // libharu leaves /AP << /N << >> >>: an appearance subdictionary without
    // states, which readers take for no appearance at all.
    auto appearances = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(annot, "AP", HPDF_OCLASS_DICT));
    if (!appearances) {
        appearances = HPDF_Dict_New(pdf->mmgr);
        if (!appearances)
            return HPDF_Error_GetCode(&pdf->error);
        HPDF_Dict_Add(annot, "AP", appearances);
    }
    return HPDF_Dict_Add(appearances, "N", form);
}

HPDF_Dict CreateRgbImage(HPDF_Doc pdf, int width, int height, const std::uint8_t* rgb)
{
    if (!pdf || width < 1 || height < 1 || !rgb)
        return nullptr;
    const std::uint64_t bytes = std::uint64_t{3} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (bytes > 0x7FFFFFFFu)
        return nullptr;
    // Made quietly: a picture that cannot be held leaves the document as it was.
    const bool wasClear = ErrorClear(&pdf->error);
    HPDF_Dict image = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
    bool ok = image != nullptr;
    ok = ok && HPDF_Dict_AddName(image, "Type", "XObject") == HPDF_OK;
    ok = ok && HPDF_Dict_AddName(image, "Subtype", "Image") == HPDF_OK;
    ok = ok && HPDF_Dict_AddNumber(image, "Width", width) == HPDF_OK;
    ok = ok && HPDF_Dict_AddNumber(image, "Height", height) == HPDF_OK;
    ok = ok && HPDF_Dict_AddName(image, "ColorSpace", "DeviceRGB") == HPDF_OK;
    ok = ok && HPDF_Dict_AddNumber(image, "BitsPerComponent", 8) == HPDF_OK;
    if (ok) {
        image->filter = HPDF_STREAM_FILTER_FLATE_DECODE;
        ok = HPDF_Stream_Write(image->stream, rgb, static_cast<HPDF_UINT>(bytes)) == HPDF_OK;
    }
    if (!ok && wasClear)
        HPDF_Error_Reset(&pdf->error);
    // An image stream libharu could not fill stays in the document's cross-reference
    // table; emptied, it is a harmless unused object.
    return ok ? image : nullptr;
}

bool ViewCameraNumbers(HPDF_Dict view, std::array<double, 12>& c2w, double& fieldOfView, std::string& span)
{
    const auto matrix = static_cast<HPDF_Array>(Entry(view, "C2W", HPDF_OCLASS_ARRAY));
    if (!matrix || matrix->list->count != c2w.size())
        return false;
    for (std::size_t i = 0; i < c2w.size(); ++i)
        if (!AsNumber(Resolved(matrix->list->obj[i]), c2w[i]))
            return false;
    const auto projection = static_cast<HPDF_Dict>(Entry(view, "P", HPDF_OCLASS_DICT));
    const auto subtype = static_cast<HPDF_Name>(Entry(projection, "Subtype", HPDF_OCLASS_NAME));
    if (!subtype || std::strcmp(HPDF_Name_GetValue(subtype), "P") != 0 ||
        !AsNumber(Entry(projection, "FOV", HPDF_OCLASS_ANY), fieldOfView))
        return false;
    const auto spanName = static_cast<HPDF_Name>(Entry(projection, "PS", HPDF_OCLASS_NAME));
    span = spanName ? HPDF_Name_GetValue(spanName) : "Min";
    return true;
}

HPDF_Dict Create3DView(HPDF_U3D u3d, const char* name)
{
    if (!u3d)
        return nullptr;
    HPDF_Dict view = HPDF_Create3DView(static_cast<HPDF_Dict>(u3d)->mmgr, name);
    if (view && HPDF_Dict_GetItem(view, "TYPE", HPDF_OCLASS_NAME)) {
        HPDF_Dict_RemoveElement(view, "TYPE");
        HPDF_Dict_AddName(view, "Type", "3DView");
    }
    return view;
}

HPDF_STATUS Set3DC3DMeasureText(HPDF_3DMeasure measure, const std::string& text)
{
    HPDF_STATUS status = HPDF_3DC3DMeasure_SetText(measure, text.c_str(), nullptr);
    if (status == HPDF_OK)
        status = ReplaceWithTextString(static_cast<HPDF_Dict>(measure), "UT", text);
    return status;
}

HPDF_STATUS SetTitle(HPDF_Doc pdf, const std::string& text)
{
    HPDF_STATUS status = HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, text.c_str());
    if (status == HPDF_OK && pdf->info)
        status = ReplaceWithTextString(pdf->info, "Title", text);
    return status;
}

HPDF_STATUS SetContents(HPDF_Annotation annot, const std::string& text)
{
    if (!annot)
        return HPDF_INVALID_OBJECT;
    auto dict = static_cast<HPDF_Dict>(annot);
    HPDF_String plain = HPDF_String_New(dict->mmgr, text.c_str(), nullptr);
    if (!plain)
        return HPDF_Error_GetCode(dict->error);
    HPDF_STATUS status = HPDF_Dict_Add(dict, "Contents", plain);
    if (status == HPDF_OK)
        status = ReplaceWithTextString(dict, "Contents", text);
    return status;
}

HPDF_STATUS AddNumber(HPDF_Array array, HPDF_REAL value)
{
    if (FitsReal(value))
        return HPDF_Array_AddReal(array, value);
    return HPDF_Array_AddNumber(array, NearestInteger(value));
}

HPDF_STATUS SetCamera(HPDF_Dict view, HPDF_REAL coox, HPDF_REAL cooy, HPDF_REAL cooz,
                      HPDF_REAL c2cx, HPDF_REAL c2cy, HPDF_REAL c2cz, HPDF_REAL radius, HPDF_REAL roll)
{
    if (!view)
        return HPDF_3DView_SetCamera(view, coox, cooy, cooz, c2cx, c2cy, c2cz, radius, roll);
    const bool wasClear = ErrorClear(view->error);
    const HPDF_STATUS status = HPDF_3DView_SetCamera(view, coox, cooy, cooz, c2cx, c2cy, c2cz, radius, roll);
    Axes axes{};
    if (status != HPDF_OK || !LibharuAxes(view->mmgr, c2cx, c2cy, c2cz, axes))
        return status;
    Roll(axes, roll);

    // libharu's position: it orbits at |radius| (a tiny distance for 0) from
    // the centre, against its view axis; the same float steps keep roll 0 exact.
    HPDF_REAL orbit = std::fabs(radius);
    if (orbit == 0)
        orbit = 1e-18f;
    const HPDF_REAL position[3] = {coox - orbit * axes[6], cooy - orbit * axes[7], cooz - orbit * axes[8]};

    HPDF_Array c2w = HPDF_Array_New(view->mmgr);
    if (!c2w)
        return HPDF_Error_GetCode(view->error);
    for (HPDF_REAL value : axes)
        AddNumber(c2w, value);
    for (HPDF_REAL value : position)
        AddNumber(c2w, value);
    HPDF_STATUS result = HPDF_Dict_Add(view, "C2W", c2w);
    if (result == HPDF_OK)
        result = AddDictNumber(view, "CO", std::fabs(radius));
    WithdrawRangeRefusal(view->error, wasClear);
    return result;
}

HPDF_3DMeasure Create3DC3DMeasure(HPDF_Page page, HPDF_Point3D anchor, HPDF_Point3D textAnchor)
{
    if (!page)
        return HPDF_Page_Create3DC3DMeasure(page, anchor, textAnchor);
    const bool wasClear = ErrorClear(page->error);
    HPDF_3DMeasure measure = HPDF_Page_Create3DC3DMeasure(page, anchor, textAnchor);
    if (measure && !(FitsReal(anchor) && FitsReal(textAnchor))) {
        auto dict = static_cast<HPDF_Dict>(measure);
        AddDictPoint(dict, "A1", anchor);
        AddDictPoint(dict, "TP", textAnchor);
        WithdrawRangeRefusal(page->error, wasClear);
    }
    return measure;
}

} // namespace Hpdf3DEntries
