// The first of the three vertex libraries. In any permutation exactly one of them defines VertexFetch; this one does
// for vertices that are neither skinned nor morphed.

struct localBasis {
    vec3 normal;
    vec3 tangent;
    vec3 binormal;
};

// Rotates a vector by a unit quaternion.
vec3 QuatTransVec(in vec4 quat, in vec3 vec) {
    vec3 t = 2.0 * cross(quat.xyz, vec);
    return vec + quat.w * t + cross(quat.xyz, t);
}

// The sign of w, which does not change the rotation, tells whether the frame is mirrored.
void QTangentToLocalBasis(in vec4 qtangent, out localBasis basis) {
    basis.normal = QuatTransVec(qtangent, vec3(0.0, 0.0, 1.0));
    basis.tangent = QuatTransVec(qtangent, vec3(1.0, 0.0, 0.0)) * sign(qtangent.w);
    basis.binormal = QuatTransVec(qtangent, vec3(0.0, 1.0, 0.0));
}

#if !defined(USE_VERTEX_ANIMATION) && !defined(USE_VERTEX_SKINNING)

IN vec3 attr_Position;
IN vec4 attr_Color;
IN vec4 attr_QTangent;
IN vec4 attr_TexCoord0;

void VertexFetch(out vec4 position, out localBasis basis, out vec4 color, out vec2 texCoord, out vec2 lmCoord) {
    position = vec4(attr_Position, 1.0);
    QTangentToLocalBasis(attr_QTangent, basis);
    color = attr_Color;
    texCoord = attr_TexCoord0.xy;
    lmCoord = attr_TexCoord0.zw;
}

#endif
