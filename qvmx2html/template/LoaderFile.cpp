#include "LoaderFile.h"

#include "FileHandle.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace QV::Template {

namespace {

// Paths travel as wide strings holding one byte per element; the low byte is the original.
std::string narrowed(const wchar_t* name)
{
    std::string bytes;
    for (; *name != L'\0'; ++name)
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(*name & 0xFF)));
    return bytes;
}

} // namespace

std::optional<TextBuffer> LoaderFile::readFile(const char* name)
{
    // Looking first keeps a named pipe from blocking the open; looking again at the open
    // file catches a swap in between.
    struct stat status {};
    if (!name || stat(name, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    FileHandle file(std::fopen(name, "rb"));
    if (!file || fstat(fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const long length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return std::nullopt;

    const auto size = static_cast<std::size_t>(length);
    TextBuffer text(static_cast<char*>(std::malloc(size + 1)));
    if (!text)
        throw std::bad_alloc();
    // One read of the whole file; a file that shrank meanwhile ends where the read did.
    const std::size_t got = size == 0 ? 0 : std::fread(text.get(), 1, size, file.get());
    if (got < size && std::ferror(file.get()))
        return std::nullopt;
    text.get()[got] = '\0';
    return text;
}

TextBuffer LoaderFile::load(const char* name)
{
    // Anything that cannot be read as a whole regular file loads as an empty template,
    // so that loading stays orderly (a missing include simply adds nothing).
    std::optional<TextBuffer> text = readFile(name);
    return text ? std::move(*text) : makeTextBuffer({});
}

TextBuffer LoaderFile::load(const wchar_t* name)
{
    if (!name)
        return makeTextBuffer({});
    return load(narrowed(name).c_str());
}

} // namespace QV::Template
