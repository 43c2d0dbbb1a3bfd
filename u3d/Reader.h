#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Scene.h"

/// Reading a U3D file into a Scene. The file is treated as untrusted: every count is
/// checked before anything is sized from it, every index before it is used, and the
/// work each block may cause is bounded; a file that fails a check gives no scene but
/// an error saying where and why.
namespace u3d {

struct ReadLimits {
    std::uint64_t maxTriangles = 1u << 24;      // over all instances; also per mesh as declared
    std::uint64_t maxPositions = 1u << 24;      // per resource, as declared
    std::uint32_t maxDepth = 64;                // nodes on a parent chain
    std::uint64_t maxPointsAndLines = 1u << 24; // points plus lines over all instances
    std::uint64_t maxInstances = 1u << 16;      // model node drawings, one per parent path
    std::uint64_t maxBlockBytes = 1u << 28;     // data section of one block, held while it is read
};

struct ReadError {
    std::string block;       // e.g. "0xFFFFFF3C \"Box01\"" or "file header"
    std::uint64_t offset = 0; // byte offset in the file
    std::string check;       // which check failed
    std::string Text() const;
};

struct ReadResult {
    std::optional<Scene> scene;
    ReadError error;
    bool Ok() const { return scene.has_value(); }
};

ReadResult ReadScene(const std::string& path, const ReadLimits& limits = {});
ReadResult ReadSceneFromMemory(const void* data, std::size_t size, const ReadLimits& limits = {});

} // namespace u3d
