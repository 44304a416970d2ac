// VertexFetch for vertices that blend between two key frames. Insert after vertexSimple_vp.

#if defined(USE_VERTEX_ANIMATION)

IN vec3 attr_Position;
IN vec4 attr_Color;
IN vec4 attr_QTangent;
IN vec2 attr_TexCoord0;
IN vec3 attr_Position2;
IN vec4 attr_QTangent2;

uniform float u_VertexInterpolation;

// Key frames are stored as fractions of this.
const float KEY_FRAME_RANGE = 512.0;

void VertexFetch(out vec4 position, out localBasis basis, out vec4 color, out vec2 texCoord, out vec2 lmCoord) {
    position = vec4(KEY_FRAME_RANGE * mix(attr_Position, attr_Position2, u_VertexInterpolation), 1.0);

    localBasis first, second;
    QTangentToLocalBasis(attr_QTangent, first);
    QTangentToLocalBasis(attr_QTangent2, second);
    basis.normal = normalize(mix(first.normal, second.normal, u_VertexInterpolation));
    basis.tangent = normalize(mix(first.tangent, second.tangent, u_VertexInterpolation));
    basis.binormal = normalize(mix(first.binormal, second.binormal, u_VertexInterpolation));

    color = attr_Color;
    texCoord = attr_TexCoord0;
    lmCoord = attr_TexCoord0;
}

#endif
