// Fog over the surfaces in a fog volume, one blended pass each. The fog image is addressed by the distance along the
// view (s) and by the depth below the volume's surface (t).

#insert vertexSimple_vp
#insert vertexSkinning_vp
#insert vertexAnimation_vp

uniform mat4 u_ModelMatrix;
uniform mat4 u_ModelViewProjectionMatrix;
uniform vec4 u_Color;
uniform vec4 u_FogDistanceVector;
uniform vec4 u_FogDepthVector;
uniform float u_FogEyeT;
uniform float u_Time;

OUT(smooth) vec3 var_Position; // world space
OUT(smooth) vec2 var_TexCoords;
OUT(smooth) vec4 var_Color;

void DeformVertex(inout vec4 pos, inout vec3 normal, inout vec2 st, inout vec4 color, in float time);

// The rows of the fog image that mean no fog and full fog.
const float FOG_NONE = 1.0 / 32.0;
const float FOG_FULL = 31.0 / 32.0;

void main() {
    #insert material_vp

    vec4 position, color;
    localBasis basis;
    vec2 texCoord, lmCoord;
    VertexFetch(position, basis, color, texCoord, lmCoord);
    color = u_Color;
    DeformVertex(position, basis.normal, texCoord, color, u_Time);

    gl_Position = u_ModelViewProjectionMatrix * position;
    var_Position = (u_ModelMatrix * position).xyz;

    float s = dot(position.xyz, u_FogDistanceVector.xyz) + u_FogDistanceVector.w;
    float t = dot(position.xyz, u_FogDepthVector.xyz) + u_FogDepthVector.w;
    if (u_FogEyeT < 0.0) {
        // The eye is outside the volume: only the part of the distance below the fog plane counts.
        t = t < 1.0 ? FOG_NONE : FOG_NONE + (30.0 / 32.0) * t / (t - u_FogEyeT);
    } else {
        t = t < 0.0 ? FOG_NONE : FOG_FULL;
    }

    var_TexCoords = vec2(s, t);
    var_Color = color;
}
