// Merges the 4 by 4 blocks of one light tile. Blocks of sky are left out; a tile of sky only has the least distance
// 99999, beyond which no light can reach.

uniform sampler2D u_DepthMap;

DECLARE_OUTPUT(vec4)

const float SKY_DISTANCE = 99999.0;

void main() {
    vec2 centre = gl_FragCoord.xy * r_tileStep;
    vec4 merged = vec4(0.0, SKY_DISTANCE, 0.0, 0.0);
    float count = 0.0;
    for (int x = 0; x < 4; x++) {
        for (int y = 0; y < 4; y++) {
            vec2 offset = vec2(float(x) - 1.5, float(y) - 1.5) * 0.25;
            vec4 block = texture2D(u_DepthMap, centre + offset * r_tileStep);
            if (block.y < SKY_DISTANCE) {
                merged.x = max(merged.x, block.x);
                merged.y = min(merged.y, block.y);
                merged.zw += block.zw;
                count += 1.0;
            }
        }
    }
    if (count > 0.0)
        merged.zw /= count;
    outputColor = merged;
}
