/*
 * Turns the declarations read from the blocks into a Scene. Each resource that is the latest of
 * its name is taken from its builder into the scene's mesh, point-set or line-set arrays. Then
 * each live, visible model node is drawn once per path from the world down to it. NodeGraph
 * resolves parent names to indices once, rejects cycles and chains deeper than maxDepth, and
 * counts each node's paths. AssembleScene checks those counts against the instance, triangle and
 * point-and-line limits before emitting any of a node's instances. The camera is the first view
 * node, placed along its first parent chain only.
 */
#include <algorithm>
#include <limits>

#include "BlockTypes.h"
#include "ReadFailure.h"
#include "SceneParts.h"

namespace u3d {

namespace {

// Marks a parent that is the world. A chain walk stops on it instead of indexing a node.
constexpr std::size_t kWorld = std::numeric_limits<std::size_t>::max();
// Ceiling for the saturating counts: a sum or product that would wrap stays here, so it still
// exceeds any limit it is compared with.
constexpr std::uint64_t kMany = std::numeric_limits<std::uint64_t>::max();

// Example: a = kMany - 1 and b = 5 gives kMany instead of wrapping round to 3.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b)
{
    return a > kMany - b ? kMany : a + b;
}

// The a != 0 test keeps kMany / a from dividing by zero; with a = 0 the product is simply 0.
std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b)
{
    return a != 0 && b > kMany / a ? kMany : a * b;
}

// Gives the column-major product a * b. Applying it to a point applies b first, then a, so a
// parent's transform goes on the left of its child's.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 product;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[static_cast<std::size_t>(k * 4 + row)] * b.m[static_cast<std::size_t>(column * 4 + k)];
            product.m[static_cast<std::size_t>(column * 4 + row)] = sum;
        }
    return product;
}

/// The node graph of the live declarations: parents resolved to indices, chains checked
/// for depth and cycles, paths to the world counted.
class NodeGraph {
public:
    // Parents are resolved for every declaration, live or not, but only live nodes are visited; a
    // replaced declaration keeps 0 paths.
    NodeGraph(const SceneParts& parts, const ReadLimits& limits)
        : m_parts(parts)
        , m_limits(limits)
        , m_parents(parts.nodes.size())
        , m_state(parts.nodes.size(), State::Unseen)
        , m_paths(parts.nodes.size(), 0)
        , m_height(parts.nodes.size(), 0)
    {
        for (std::size_t n = 0; n < parts.nodes.size(); ++n)
            for (const auto& parent : parts.nodes[n].parents) {
                const auto found = parts.nodeByName.find(parent.name);
                // The empty name is the world; so is a name no node has.
                m_parents[n].push_back(parent.name.empty() || found == parts.nodeByName.end() ? kWorld
                                                                                            : found->second);
            }
        // Only the latest declaration of each name is in the graph (parents resolve to those).
        for (const auto& [name, n] : parts.nodeByName)
            Visit(n, 1);
    }

    // Saturates at kMany. It is 0 for a node declared without parents.
    std::uint64_t Paths(std::size_t node) const { return m_paths[node]; }

    /// Calls `emit` with the world transform of every path from the world to `node`.
    template <typename Emit>
    void ForEachWorld(std::size_t node, const Matrix4& below, Emit&& emit) const
    {
        // below maps the model node's coordinates up to the current node. Each parent's local is
        // multiplied on its left, so a model M under group G under the world emits G's local times
        // M's local. emit runs once per path, matching Paths(node) unless that saturated.
        const auto& parents = m_parents[node];
        for (std::size_t i = 0; i < parents.size(); ++i) {
            const Matrix4 local = Multiply(m_parts.nodes[node].parents[i].local, below);
            if (parents[i] == kWorld)
                emit(local); // cppcheck-suppress constStatement ; a call of the visitor, not a value
            else
                ForEachWorld(parents[i], local, emit);
        }
    }

    /// The world transform along each node's first parent.
    Matrix4 FirstWorld(std::size_t node) const
    {
        Matrix4 world;
        // Stops at the world or at a node declared without parents. Every node it steps to is a
        // live declaration that the constructor already checked for cycles, so the walk ends.
        while (node != kWorld && !m_parents[node].empty()) {
            world = Multiply(m_parts.nodes[node].parents[0].local, world);
            node = m_parents[node][0];
        }
        return world;
    }

private:
    enum class State { Unseen, Visiting, Done };

    // Depth-first. Visiting marks the chain now being walked, so meeting such a node again is a
    // cycle. Done nodes are reused, so each node and parent link is handled once, however many
    // paths there are.
    void Visit(std::size_t node, std::uint32_t depth)
    {
        if (m_state[node] == State::Done)
            return;
        const Origin& origin = m_parts.nodes[node].origin;
        if (m_state[node] == State::Visiting)
            throw ReadFailure{origin.block, origin.offset, "node is its own ancestor"};
        // depth counts the nodes on the chain being walked, starting from the live node the
        // constructor began at.
        if (depth > m_limits.maxDepth)
            throw ReadFailure{origin.block, origin.offset, "node parent chain deeper than the limit"};
        m_state[node] = State::Visiting;
        std::uint64_t paths = 0;
        std::uint32_t height = 1;
        // Each parent entry counts, and a world parent adds one path. Example: D under B and C,
        // both under A, which is under the world, gives A, B and C 1 path each and D 2.
        for (const std::size_t parent : m_parents[node]) {
            if (parent == kWorld) {
                paths = SaturatingAdd(paths, 1);
                continue;
            }
            Visit(parent, depth + 1);
            paths = SaturatingAdd(paths, m_paths[parent]);
            height = std::max(height, m_height[parent] + 1);
        }
        // A chain met again below a node already seen is as long as that node's own.
        if (height > m_limits.maxDepth)
            throw ReadFailure{origin.block, origin.offset, "node parent chain deeper than the limit"};
        m_paths[node] = paths;
        m_height[node] = height;
        m_state[node] = State::Done;
    }

    const SceneParts& m_parts;
    const ReadLimits& m_limits;
    // One entry per declared parent, in the same order, so m_parents[n][i] belongs to
    // parts.nodes[n].parents[i].
    std::vector<std::vector<std::size_t>> m_parents;
    std::vector<State> m_state;
    std::vector<std::uint64_t> m_paths;
    std::vector<std::uint32_t> m_height; // nodes on the longest chain up to the world
};

// True only when index is the declaration name maps to in byName; any other declaration of that
// name is skipped.
bool Live(const std::map<std::string, std::size_t>& byName, const std::string& name, std::size_t index)
{
    const auto found = byName.find(name);
    return found != byName.end() && found->second == index;
}

// Follows shading id to shader list to first shader name to material to diffuse colour. Any
// missing link gives no colour. An id past the end uses the last list, so id 5 with 3 lists reads
// list 2.
std::optional<Rgb> Diffuse(const SceneParts& parts, const ShaderLists* shading, std::uint32_t shadingId)
{
    if (!shading || shading->empty())
        return std::nullopt;
    const auto& list = (*shading)[std::min<std::size_t>(shadingId, shading->size() - 1)];
    if (list.empty())
        return std::nullopt;
    const auto shader = parts.shaderMaterial.find(list.front());
    if (shader == parts.shaderMaterial.end())
        return std::nullopt;
    const auto material = parts.materialDiffuse.find(shader->second);
    // A material found without a colour still gives none.
    return material == parts.materialDiffuse.end() ? std::nullopt : material->second;
}

/// Where a resource went in the scene, and what it weighs per drawing.
struct Placed {
    GeometryKind kind = GeometryKind::Mesh;
    std::size_t index = 0;
    std::uint64_t triangles = 0;
    std::uint64_t pointsAndLines = 0;
    std::uint32_t mainShading = 0;
};

} // namespace

// Resources are laid out first, in name order because resourceByName is a std::map. All of them go
// into the scene whether or not a node draws them. An incomplete builder fails the whole read.
Scene AssembleScene(SceneParts& parts, const ReadLimits& limits)
{
    Scene scene;
    std::map<std::string, Placed> placed; // by resource name
    for (const auto& [name, index] : parts.resourceByName) {
        ResourceRecord& resource = parts.resources[index];
        Placed p;
        if (resource.mesh) {
            if (!resource.mesh->Complete())
                throw ReadFailure{resource.origin.block, resource.origin.offset, "mesh incomplete"};
            p.kind = GeometryKind::Mesh;
            p.index = scene.meshes.size();
            p.mainShading = resource.mesh->MainShading();
            scene.meshes.push_back(resource.mesh->TakeMesh());
            p.triangles = scene.meshes.back().triangles.size();
        } else {
            if (!resource.set->Complete())
                throw ReadFailure{resource.origin.block, resource.origin.offset,
                                  resource.set->Lines() ? "line set incomplete" : "point set incomplete"};
            p.mainShading = resource.set->MainShading();
            p.pointsAndLines = resource.set->PrimitiveCount();
            if (resource.set->Lines()) {
                p.kind = GeometryKind::LineSet;
                p.index = scene.lineSets.size();
                scene.lineSets.push_back(resource.set->TakeLines());
            } else {
                p.kind = GeometryKind::PointSet;
                p.index = scene.pointSets.size();
                scene.pointSets.push_back(resource.set->TakePoints());
            }
        }
        placed[name] = p;
    }

    // Built after the resources. Its constructor throws on a cycle or an over-deep chain before
    // any instance exists.
    const NodeGraph graph(parts, limits);
    std::uint64_t instances = 0;
    std::uint64_t triangles = 0;
    std::uint64_t pointsAndLines = 0;
    for (std::size_t n = 0; n < parts.nodes.size(); ++n) {
        const NodeRecord& node = parts.nodes[n];
        // Skips other node types, hidden nodes and replaced declarations. A model naming no known
        // resource draws nothing.
        if (node.type != block::ModelNode || node.visibility == 0 || !Live(parts.nodeByName, node.name, n))
            continue;
        const auto resource = placed.find(node.resource);
        if (resource == placed.end())
            continue;
        const Placed& p = resource->second;
        // The running totals are checked before this node's instances are pushed. Example: 3 paths
        // to a node whose mesh has 1000 triangles add 3 instances and 3000 triangles.
        const std::uint64_t paths = graph.Paths(n);
        instances = SaturatingAdd(instances, paths);
        triangles = SaturatingAdd(triangles, SaturatingMultiply(paths, p.triangles));
        pointsAndLines = SaturatingAdd(pointsAndLines, SaturatingMultiply(paths, p.pointsAndLines));
        if (instances > limits.maxInstances)
            throw ReadFailure{node.origin.block, node.origin.offset, "instances above the limit"};
        if (triangles > limits.maxTriangles)
            throw ReadFailure{node.origin.block, node.origin.offset, "triangles over all instances above the limit"};
        if (pointsAndLines > limits.maxPointsAndLines)
            throw ReadFailure{node.origin.block, node.origin.offset,
                              "points and lines over all instances above the limit"};

        // The node's own shading wins over its resource's.
        const ResourceRecord& record = parts.resources[parts.resourceByName.at(node.resource)];
        const ShaderLists* shading = node.shading ? &*node.shading : record.shading ? &*record.shading : nullptr;
        // The resource's main shading id picks the list, whichever record the lists come from. All
        // instances of the node share this colour.
        const std::optional<Rgb> diffuse = Diffuse(parts, shading, p.mainShading);
        graph.ForEachWorld(n, Matrix4{}, [&](const Matrix4& world) {
            scene.instances.push_back(Instance{p.kind, p.index, world, diffuse, node.name});
        });
    }

    // Only a view node whose projection the reader knew carries a View. Its world comes from the
    // first parent chain even when the node has several paths.
    if (parts.firstView && parts.nodes[*parts.firstView].view) {
        View view = *parts.nodes[*parts.firstView].view;
        view.world = graph.FirstWorld(*parts.firstView);
        scene.view = view;
    }
    return scene;
}

} // namespace u3d
