// The map's global fog, as one pass over the screen: each pixel's world position comes back from the depth buffer,
// and its distance along the view addresses the fog image.

uniform sampler2D u_ColorMap;
uniform sampler2D u_DepthMap;
uniform mat4 u_UnprojectMatrix;
uniform float u_InverseLightFactor;
uniform vec4 u_Color;
uniform vec4 u_FogDistanceVector;

DECLARE_OUTPUT(vec4)

void main() {
    vec2 st = gl_FragCoord.st / r_FBufSize;
    float depth = texture2D(u_DepthMap, st).r;

    vec4 P = u_UnprojectMatrix * vec4(gl_FragCoord.xy, depth, 1.0);
    P.xyz /= P.w;

    float s = dot(P.xyz, u_FogDistanceVector.xyz) + u_FogDistanceVector.w;
    vec4 color = texture2D(u_ColorMap, vec2(s, 1.0));
    color.rgb *= u_InverseLightFactor;
    outputColor = u_Color * color;
}
