// Lit stages of the world and of models.

#insert vertexSimple_vp
#insert vertexSkinning_vp
#insert vertexAnimation_vp

#if !defined(USE_GRID_LIGHTING)
#define USE_LIGHT_MAPPING
#endif

uniform mat4 u_TextureMatrix;
uniform mat4 u_ModelMatrix;
uniform mat4 u_ModelViewProjectionMatrix;
uniform vec4 u_ColorModulate;
uniform vec4 u_Color;
uniform float u_Time;

OUT(smooth) vec3 var_Position; // world space
OUT(smooth) vec2 var_TexCoords;
OUT(smooth) vec4 var_Color;
OUT(smooth) vec3 var_Tangent;
OUT(smooth) vec3 var_Binormal;
OUT(smooth) vec3 var_Normal;
#if defined(USE_LIGHT_MAPPING) || defined(USE_DELUXE_MAPPING)
OUT(smooth) vec2 var_TexLight;
#endif

void DeformVertex(inout vec4 pos, inout vec3 normal, inout vec2 st, inout vec4 color, in float time);

void main() {
    #insert material_vp

    vec4 position, color;
    localBasis basis;
    vec2 texCoord, lmCoord;
    VertexFetch(position, basis, color, texCoord, lmCoord);
    color = color * u_ColorModulate + u_Color;
    DeformVertex(position, basis.normal, texCoord, color, u_Time);

    gl_Position = u_ModelViewProjectionMatrix * position;

#if defined(USE_BSP_SURFACE)
    // The world is stored in world space.
    var_Position = position.xyz;
    var_Tangent = basis.tangent;
    var_Binormal = basis.binormal;
    var_Normal = basis.normal;
#else
    var_Position = (u_ModelMatrix * position).xyz;
    var_Tangent = (u_ModelMatrix * vec4(basis.tangent, 0.0)).xyz;
    var_Binormal = (u_ModelMatrix * vec4(basis.binormal, 0.0)).xyz;
    var_Normal = (u_ModelMatrix * vec4(basis.normal, 0.0)).xyz;
#endif

#if defined(USE_LIGHT_MAPPING) || defined(USE_DELUXE_MAPPING)
    var_TexLight = lmCoord;
#endif
    var_TexCoords = (u_TextureMatrix * vec4(texCoord, 0.0, 1.0)).st;
    var_Color = color;
}
