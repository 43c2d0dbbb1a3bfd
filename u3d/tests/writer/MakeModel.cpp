// u3d_make_model OUTPUT TRIANGLES [base|progressive]
// Writes a sphere of at least TRIANGLES triangles, in a light orange, as one base mesh
// (the default) or as a progressive mesh, and prints its size for benchmark scripts.

#include <charconv>
#include <cstdio>
#include <exception>
#include <string_view>

#include "SceneWriter.h"
#include "Shapes.h"

int main(int argc, char** argv)
{
    using namespace u3d::writer;
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: u3d_make_model OUTPUT TRIANGLES [base|progressive]\n");
        return 2;
    }
    const std::string_view count(argv[2]);
    std::uint64_t triangles = 0;
    const auto parsed = std::from_chars(count.data(), count.data() + count.size(), triangles);
    const std::string_view encoding = argc == 4 ? argv[3] : "base";
    if (parsed.ec != std::errc{} || parsed.ptr != count.data() + count.size() || triangles == 0 ||
        (encoding != "base" && encoding != "progressive")) {
        std::fprintf(stderr, "usage: u3d_make_model OUTPUT TRIANGLES [base|progressive]\n");
        return 2;
    }
    try {
        WriterScene scene;
        MeshResource sphere{Sphere(triangles, 50), {}};
        sphere.options.encoding = encoding == "base" ? MeshEncoding::Base : MeshEncoding::Progressive;
        const std::size_t written = sphere.mesh.triangles.size();
        const std::size_t positions = sphere.mesh.positions.size();
        scene.meshes.push_back(std::move(sphere));
        scene.models.push_back(ModelNode{"Sphere", {ParentLink{}}, "Sphere", u3d::Rgb{0.9f, 0.6f, 0.3f}});
        WriteU3D(argv[1], scene);
        std::printf("%zu triangles, %zu positions, %s\n", written, positions, std::string(encoding).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "u3d_make_model: %s\n", e.what());
        return 1;
    }
    return 0;
}
