// The sky: the outer box from a cube map, or a cloud layer projected onto a sphere around the viewer.

#define SKYBOX_GLSL

uniform samplerCube u_ColorMapCube;
uniform sampler2D u_CloudMap;
uniform bool u_UseCloudMap;
uniform float u_CloudHeight;
uniform mat4 u_TextureMatrix;
uniform float u_AlphaThreshold;
uniform float u_InverseLightFactor;

IN(smooth) vec3 var_Position;

DECLARE_OUTPUT(vec4)

// The sky's radius. The clouds lie on a sphere of radius SKY_RADIUS + u_CloudHeight whose centre is SKY_RADIUS below
// the viewer.
const float SKY_RADIUS = 4096.0;

vec4 CloudColor(in vec3 direction, in sampler2D cloudMap) {
    float R = SKY_RADIUS;
    float h = u_CloudHeight;
    vec3 d2 = direction * direction;
    float q = d2.z * R * R + (d2.x + d2.y + d2.z) * (2.0 * R * h + h * h);
    // Where the ray from the viewer along the direction meets that sphere.
    float along = 0.5 * dot(direction, direction) * (-2.0 * direction.z * R + 2.0 * sqrt(q));
    vec3 point = direction * along;
    point.z += R;
    point = normalize(point);
    vec2 st = (u_TextureMatrix * vec4(acos(point.x), acos(point.y), 0.0, 1.0)).xy;
    return texture2D(cloudMap, st);
}

// The box's colour along a direction. Where neighbouring pixels fall on different faces, some drivers take the level of
// detail from the jump in face coordinates and fetch from the smallest levels, which leaves bright specks along the
// edges; the level is worked out here instead from how fast the direction itself turns across the screen. Some drivers
// crash on the size of a bindless sampler, so there the same turn goes to the driver as the direction's gradient.
vec4 BoxColor(in vec3 direction, in samplerCube box) {
#if __VERSION__ >= 130
    vec3 unit = direction / max(abs(direction.x), max(abs(direction.y), abs(direction.z)));
#if defined(HAVE_ARB_bindless_texture)
    return textureGrad(box, unit, dFdx(unit), dFdy(unit));
#else
    float turn = max(length(dFdx(unit)), length(dFdy(unit)));
    float texels = turn * 0.5 * float(textureSize(box, 0).x);
    return textureLod(box, direction, log2(max(texels, 1e-8)));
#endif
#else
    return textureCube(box, direction);
#endif
}

void main() {
    #insert material_fp

    vec3 direction = normalize(var_Position);
    vec4 color = u_UseCloudMap ? CloudColor(direction, u_CloudMap) : BoxColor(direction, u_ColorMapCube);

    if (abs(color.a + u_AlphaThreshold) <= 1.0)
        discard;

    color.rgb *= u_InverseLightFactor;
    outputColor = color;
}
