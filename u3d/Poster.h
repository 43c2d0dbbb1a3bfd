#pragma once

#include "Scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// Draws a scene into an RGB picture, as a 3D reader would show it from a camera: the
/// poster a report shows where no 3D reader runs.
///
/// Memory: the picture, plus one band of 2 x 2 samples per pixel (a packed colour and a
/// float depth per sample, 8 bytes) of at most PosterOptions::bandSampleLimit samples,
/// plus the camera-space copy of the largest resource's positions. A picture larger than
/// one band is drawn band by band from the top; each band visits the whole scene again.
namespace u3d {

/// A camera in world space, with orthonormal axes.
struct Camera {
    Vec3 position;
    Vec3 right{1, 0, 0};
    Vec3 up{0, 1, 0};
    Vec3 forward{0, 0, -1}; // the viewing direction
    bool orthographic = false;
    double fieldOfViewDegrees = 30; // perspective: the angle the smaller picture side spans
    double orthographicSpan = 1;    // orthographic: world units the smaller picture side spans
};

/// Rows from top to bottom, 3 bytes (R, G, B) per pixel.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

struct PosterOptions {
    int width = 0, height = 0;
    Rgb background{0.4f, 0.4f, 0.5f};
    Rgb defaultColor{0.8f, 0.8f, 0.8f}; // for instances the file gives no colour
    /// The most samples (4 per pixel) held at once; a larger picture is drawn in bands.
    std::size_t bandSampleLimit = std::size_t{1} << 22;
};

/// Draws every instance of `scene`: triangles with flat shading by a headlight, its rays along
/// the viewing direction (diffuse x (0.25 + 0.75 |cos|), either side of a face alike, one
/// shade per flat face), lines 1.5 pixels wide and
/// points 2 pixels wide in their unshaded colour, all depth-tested, edges smoothed by 2 x 2
/// samples per pixel. Geometry behind the camera's near plane is cut away; non-finite
/// positions or transforms drop the primitives they touch. A width or height below 1 gives
/// an empty image; so does a picture the caller did not bound (each side at most 32768).
/// A camera with non-finite or zero axes, or a field of view outside (0, 180) degrees,
/// gives the background alone.
Image RenderPoster(const Scene& scene, const Camera& camera, const PosterOptions& options);

/// A perspective camera that shows the whole model seen from the front, right and above
/// (world +Y is up, the front faces +Z, the right is +X), the model's bounding sphere
/// inside the smaller picture side. An empty scene is framed as a unit sphere at the origin.
Camera FramingCamera(const Scene& scene, double aspect /* width / height */);

/// The file's own camera: at the origin of view.world, looking along its local -Z axis with
/// local +Y up. The field of view and orthographic span are the view's vertical numbers as
/// the file gives them; the overload with the picture's aspect converts them to the
/// smaller side's.
Camera FileCamera(const View& view);
Camera FileCamera(const View& view, double aspect /* width / height */);

} // namespace u3d
