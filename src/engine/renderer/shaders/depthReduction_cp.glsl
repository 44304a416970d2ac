// One level of the maximum-depth pyramid: a copy of the depth buffer, or each texel the maximum of those below it.

#insert common_cp

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

// Packed depth and stencil cannot be read as an image, hence the first level is copied through a sampler.
layout(binding = 0) uniform sampler2D depthTextureInitial;
// Bound to units: some drivers crash on the size of a bindless image, and read stale texels through its handle.
#if defined(HAVE_ARB_bindless_texture)
#define BOUND_IMAGE , bound_image
#else
#define BOUND_IMAGE
#endif
layout(r32f, binding = 1 BOUND_IMAGE) uniform readonly image2D depthImageIn;
layout(r32f, binding = 2 BOUND_IMAGE) uniform writeonly image2D depthImageOut;

uniform uint u_ViewWidth;
uniform uint u_ViewHeight;
uniform bool u_InitialDepthLevel;

float DepthAt(ivec2 position) {
    return imageLoad(depthImageIn, position).r;
}

void main() {
    ivec2 position = ivec2(gl_GlobalInvocationID.xy);
    if (position.x >= int(u_ViewWidth) || position.y >= int(u_ViewHeight))
        return;

    if (u_InitialDepthLevel) {
        imageStore(depthImageOut, position, vec4(texelFetch(depthTextureInitial, position, 0).r, 0.0, 0.0, 0.0));
        return;
    }

    ivec2 base = 2 * position;
    float depth = max(max(DepthAt(base), DepthAt(base + ivec2(1, 0))),
                      max(DepthAt(base + ivec2(0, 1)), DepthAt(base + ivec2(1, 1))));

    // A level's size is rounded down, so the last column or row of an odd input is folded into its neighbour.
    ivec2 inputSize = imageSize(depthImageIn);
    bool lastColumn = position.x == int(u_ViewWidth) - 1 && inputSize.x % 2 == 1;
    bool lastRow = position.y == int(u_ViewHeight) - 1 && inputSize.y % 2 == 1;
    if (lastColumn)
        depth = max(depth, max(DepthAt(base + ivec2(2, 0)), DepthAt(base + ivec2(2, 1))));
    if (lastRow)
        depth = max(depth, max(DepthAt(base + ivec2(0, 2)), DepthAt(base + ivec2(1, 2))));
    if (lastColumn && lastRow)
        depth = max(depth, DepthAt(base + ivec2(2, 2)));

    imageStore(depthImageOut, position, vec4(depth, 0.0, 0.0, 0.0));
}
