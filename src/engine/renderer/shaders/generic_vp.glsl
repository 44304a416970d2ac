// Unlit stages, in 2D and in 3D.

#insert vertexSimple_vp
#insert vertexSkinning_vp
#insert vertexAnimation_vp

uniform mat4 u_ModelViewProjectionMatrix;
uniform mat4 u_ModelMatrix;
uniform mat4 u_TextureMatrix;
uniform vec3 u_ViewOrigin;
uniform vec4 u_ColorModulate;
uniform vec4 u_Color;
uniform float u_DepthScale;
uniform float u_Time;

OUT(smooth) vec2 var_TexCoord;
OUT(smooth) vec4 var_Color;
#if defined(USE_DEPTH_FADE)
OUT(smooth) vec2 var_FadePoint; // clip-space z and w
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
    var_Color = color;

#if defined(USE_TCGEN_ENVIRONMENT)
    vec3 viewer = normalize(u_ViewOrigin - mat3(u_ModelMatrix) * position.xyz);
    vec3 reflected = reflect(-viewer, basis.normal);
    var_TexCoord = 0.5 + vec2(0.5, -0.5) * reflected.yz;
#elif defined(USE_TCGEN_LIGHTMAP)
    var_TexCoord = (u_TextureMatrix * vec4(lmCoord, 0.0, 1.0)).xy;
#else
    var_TexCoord = (u_TextureMatrix * vec4(texCoord, 0.0, 1.0)).xy;
#endif

#if defined(USE_DEPTH_FADE)
    var_FadePoint = (u_ModelViewProjectionMatrix * (position - u_DepthScale * vec4(basis.normal, 0.0))).zw;
#endif
}
