/*
 * Turns a WriterScene into U3D bytes in two lists. The declaration list gets the node chains
 * (groups, models, then the view), then each resource's chain, then a shader and material for
 * every coloured model, then the view resource. The continuation list gets the geometry blocks
 * that the resource encoders return, in the order they are added. AssembleFile combines the two
 * lists, and WriteU3D stores the result on disk.
 */
#include "SceneWriter.h"

#include <fstream>
#include <stdexcept>

#include "ArithmeticEncoder.h"
#include "BlockWriter.h"

namespace u3d::writer {

namespace {

// Writes the parent count, then for each link the parent's name followed by every value of its
// local matrix, narrowed from double to float.
void WriteParents(ArithmeticEncoder& out, const std::vector<ParentLink>& parents)
{
    out.U32(static_cast<std::uint32_t>(parents.size()));
    for (const ParentLink& link : parents) {
        out.String(link.parent);
        for (const double v : link.local.m)
            out.F32(static_cast<float>(v));
    }
}

void WriteColour(ArithmeticEncoder& out, float r, float g, float b)
{
    out.F32(r);
    out.F32(g);
    out.F32(b);
}

// The shading modifier, shader and material find one another only through these names built from
// the node name, so all three must derive them the same way.
std::string ShaderName(const ModelNode& node) { return node.name + " shader"; }
std::string MaterialName(const ModelNode& node) { return node.name + " material"; }
constexpr const char* kViewResource = "View resource";

Block GroupNodeChain(const GroupNode& node)
{
    ArithmeticEncoder out;
    out.String(node.name);
    WriteParents(out, node.parents);
    return ModifierChain(node.name, ChainType::Node, {Block{block_type::kGroupNode, out.Finish()}});
}

Block ModelNodeChain(const ModelNode& node)
{
    ArithmeticEncoder model;
    model.String(node.name);
    WriteParents(model, node.parents);
    model.String(node.resource);
    model.U32(1); // visible: front faces
    // The model node block is the chain's first modifier; a shading modifier follows it only when
    // the node has a diffuse colour.
    std::vector<Block> modifiers{Block{block_type::kModelNode, model.Finish()}};
    if (node.diffuse) {
        ArithmeticEncoder shading;
        shading.String(node.name);
        // Index 1 is the shading modifier's place in this chain, straight after the model node
        // block at index 0.
        shading.U32(1); // chain index
        shading.U32(1 | 2 | 4); // meshes, lines and points
        shading.U32(1); // one shader list
        shading.U32(1); // of one shader
        shading.String(ShaderName(node));
        modifiers.push_back(Block{block_type::kShadingModifier, shading.Finish()});
    }
    return ModifierChain(node.name, ChainType::Node, modifiers);
}

Block Shader(const ModelNode& node)
{
    ArithmeticEncoder out;
    out.String(ShaderName(node));
    out.U32(1); // lighting enabled
    out.F32(0); // alpha test reference
    out.U32(0); // alpha test function and colour blend: no meaning without textures
    out.U32(0);
    out.U32(1);          // render pass 0
    out.U32(0);          // no texture layers
    out.U32(0);
    out.String(MaterialName(node));
    return Block{block_type::kLitTextureShader, out.Finish()};
}

Block Material(const ModelNode& node)
{
    ArithmeticEncoder out;
    out.String(MaterialName(node));
    // 0x3F sets the six low bits, one for each of the four colours and two values written below.
    out.U32(0x3F); // every colour and value below is meant
    WriteColour(out, 0, 0, 0);
    // Of the four colours, only this one carries the node's colour; the other three are black.
    WriteColour(out, node.diffuse->r, node.diffuse->g, node.diffuse->b);
    WriteColour(out, 0, 0, 0);
    WriteColour(out, 0, 0, 0);
    out.F32(0); // reflectivity
    out.F32(1); // opacity
    return Block{block_type::kMaterial, out.Finish()};
}

Block ViewNodeChain(const ViewNode& view)
{
    ArithmeticEncoder out;
    out.String(view.name);
    WriteParents(out, view.parents);
    out.String(kViewResource);
    const bool orthographic = view.projection == View::Projection::Orthographic;
    out.U32(orthographic ? 2u : 0u); // projection in bits 1-2, viewport in pixels
    out.F32(static_cast<float>(view.nearClip));
    out.F32(static_cast<float>(view.farClip));
    // One field serves both projections: the view height when orthographic, otherwise the field of
    // view in degrees.
    out.F32(static_cast<float>(orthographic ? view.orthographicHeight : view.fieldOfViewDegrees));
    out.F32(640); // viewport width, height, x, y
    out.F32(480);
    out.F32(0);
    out.F32(0);
    out.U32(0); // backdrops
    out.U32(0); // overlays
    return ModifierChain(view.name, ChainType::Node, {Block{block_type::kViewNode, out.Finish()}});
}

Block ViewResource()
{
    ArithmeticEncoder out;
    out.String(kViewResource);
    out.U32(1);  // one pass
    out.String(""); // from the world root
    out.U32(0);  // no fog
    out.U32(0);
    for (int i = 0; i < 4; ++i)
        out.F32(0);
    out.F32(0);
    out.F32(0);
    return Block{block_type::kViewResource, out.Finish()};
}

} // namespace

// Writes x, y and z into elements 12 to 14 of a default-constructed Matrix4 and leaves the other
// elements at their defaults.
Matrix4 Translation(double x, double y, double z)
{
    Matrix4 t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

std::vector<std::uint8_t> EncodeU3D(const WriterScene& scene)
{
    std::vector<Block> declarations;
    std::vector<Block> continuations;
    for (const GroupNode& node : scene.groups)
        declarations.push_back(GroupNodeChain(node));
    for (const ModelNode& node : scene.models)
        declarations.push_back(ModelNodeChain(node));
    if (scene.view)
        declarations.push_back(ViewNodeChain(*scene.view));

    // Moves the resource's chain into the declarations and its continuation blocks, in order, onto
    // the shared continuation list.
    const auto add = [&](EncodedResource&& resource) {
        declarations.push_back(std::move(resource.chain));
        for (Block& b : resource.continuations)
            continuations.push_back(std::move(b));
    };
    // The encoders throw std::invalid_argument on bad geometry; the exception leaves EncodeU3D
    // before any bytes are assembled.
    for (const MeshResource& mesh : scene.meshes)
        add(EncodeMesh(mesh.mesh, mesh.options));
    for (const PointSet& set : scene.pointSets)
        add(EncodePointSet(set));
    for (const LineSet& set : scene.lineSets)
        add(EncodeLineSet(set));

    // A second pass over the models: shaders and materials come after every resource and are
    // emitted only for models with a diffuse colour.
    for (const ModelNode& node : scene.models)
        if (node.diffuse) {
            declarations.push_back(Shader(node));
            declarations.push_back(Material(node));
        }
    if (scene.view)
        declarations.push_back(ViewResource());
    return AssembleFile(declarations, continuations);
}

void WriteU3D(const std::string& path, const WriterScene& scene)
{
    // The whole scene is encoded before the file is opened, so a failed encoding leaves an
    // existing file at the path untouched.
    const std::vector<std::uint8_t> bytes = EncodeU3D(scene);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream is closed before its state is tested, so a failure while flushing the last bytes
    // also raises the error.
    file.close();
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

} // namespace u3d::writer
