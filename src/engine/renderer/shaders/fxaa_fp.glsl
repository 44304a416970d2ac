// Anti-aliases the finished picture.

#insert fxaa3_11_fp

uniform sampler2D u_ColorMap;

DECLARE_OUTPUT(vec4)

void main() {
    vec2 texel = 1.0 / r_FBufSize;
    outputColor = FxaaPixel(gl_FragCoord.st * texel, u_ColorMap, texel, 0.75, 0.166, 0.0625);
}
