// Anti-aliasing of a finished picture by its luma, here the green channel. A pixel whose neighbourhood has too little
// contrast stays as it is. Otherwise the edge through it is found, horizontal or vertical, and followed both ways
// until its luma changes; the pixel then samples the picture shifted across the edge, by how near it lies to the
// edge's nearer end, or by how much it stands out of its neighbourhood, whichever is more.
//
// Insert at file scope. FxaaPixel takes the position in texture coordinates, the size of one texel, how much the
// stand-out shift counts (1 is sharpest), and the thresholds of contrast: relative to the brightest neighbour and
// absolute, for dark areas. Green is gathered with ARB_gpu_shader5, or where the driver says it has NV_gpu_shader5.

#if __VERSION__ >= 130 && (defined(HAVE_EXT_gpu_shader4) || defined(HAVE_ARB_gpu_shader5))
#define FxaaTapOffset(map, st, x, y, texel) textureLodOffset(map, st, 0.0, ivec2(x, y))
#else
#define FxaaTapOffset(map, st, x, y, texel) texture2D(map, (st) + vec2(x, y) * (texel))
#endif

float FxaaLuma(in vec4 color) {
    return color.g;
}

// The picture is sampled at its nearest texel, but the walk along an edge and the final shift read between texels.
vec4 FxaaBilinear(in sampler2D map, in vec2 st, in vec2 texel) {
    vec2 place = st / texel - 0.5;
    vec2 low = floor(place);
    vec2 weight = place - low;
    vec2 centre = (low + 0.5) * texel;
    vec4 below = mix(texture2D(map, centre), texture2D(map, centre + vec2(texel.x, 0.0)), weight.x);
    vec4 above = mix(texture2D(map, centre + vec2(0.0, texel.y)), texture2D(map, centre + texel), weight.x);
    return mix(below, above, weight.y);
}

float FxaaLumaAt(in sampler2D map, in vec2 st, in vec2 texel) {
    return FxaaLuma(FxaaBilinear(map, st, texel));
}

// The distances of the search steps along an edge, in texels.
float FxaaSearchStep(in int i) {
    if (i == 0)
        return 1.0;
    if (i == 1)
        return 1.5;
    if (i == 2)
        return 2.0;
    if (i == 3)
        return 4.0;
    return 12.0;
}

const int fxaaSearchSteps = 5;

vec4 FxaaPixel(in vec2 st, in sampler2D map, in vec2 texel, in float subpixelAmount, in float edgeThreshold,
               in float edgeThresholdMin) {
    vec4 centreColor = texture2D(map, st);
    float lumaM = FxaaLuma(centreColor);
#if defined(HAVE_ARB_gpu_shader5) || defined(GL_NV_gpu_shader5)
    // Two gathers of green read seven of the nine lumas. They are taken at the texel corners beside the centre,
    // where which four texels each reads is not left to rounding.
    vec4 lumaSouthEast = textureGather(map, st + 0.5 * texel, 1); // S, SE, E, M
    vec4 lumaNorthWest = textureGather(map, st - 0.5 * texel, 1); // W, M, N, NW
    float lumaS = lumaSouthEast.x;
    float lumaE = lumaSouthEast.z;
    float lumaN = lumaNorthWest.z;
    float lumaW = lumaNorthWest.x;
#else
    float lumaS = FxaaLuma(FxaaTapOffset(map, st, 0, 1, texel));
    float lumaE = FxaaLuma(FxaaTapOffset(map, st, 1, 0, texel));
    float lumaN = FxaaLuma(FxaaTapOffset(map, st, 0, -1, texel));
    float lumaW = FxaaLuma(FxaaTapOffset(map, st, -1, 0, texel));
#endif

    float rangeMax = max(max(max(lumaS, lumaE), max(lumaN, lumaW)), lumaM);
    float rangeMin = min(min(min(lumaS, lumaE), min(lumaN, lumaW)), lumaM);
    float range = rangeMax - rangeMin;
    if (range < max(edgeThresholdMin, rangeMax * edgeThreshold))
        return centreColor;

#if defined(HAVE_ARB_gpu_shader5) || defined(GL_NV_gpu_shader5)
    float lumaNW = lumaNorthWest.w;
    float lumaSE = lumaSouthEast.y;
#else
    float lumaNW = FxaaLuma(FxaaTapOffset(map, st, -1, -1, texel));
    float lumaSE = FxaaLuma(FxaaTapOffset(map, st, 1, 1, texel));
#endif
    float lumaNE = FxaaLuma(FxaaTapOffset(map, st, 1, -1, texel));
    float lumaSW = FxaaLuma(FxaaTapOffset(map, st, -1, 1, texel));

    // Which way the edge runs: how much the luma changes from row to row against from column to column, each a
    // sum of second differences in which the centre's line counts twice.
    float rowChange = abs(lumaNW + lumaSW - 2.0 * lumaW) + 2.0 * abs(lumaN + lumaS - 2.0 * lumaM) +
                      abs(lumaNE + lumaSE - 2.0 * lumaE);
    float columnChange = abs(lumaNW + lumaNE - 2.0 * lumaN) + 2.0 * abs(lumaW + lumaE - 2.0 * lumaM) +
                         abs(lumaSW + lumaSE - 2.0 * lumaS);
    bool horizontalSpan = rowChange >= columnChange;

    // How far the centre stands out of the mean of its eight neighbours, the four nearest counting twice.
    float neighbourhood = (2.0 * (lumaN + lumaS + lumaW + lumaE) + lumaNW + lumaNE + lumaSW + lumaSE) / 12.0;
    float standOut = clamp(abs(neighbourhood - lumaM) / range, 0.0, 1.0);
    float subpixelShift = standOut * standOut * (3.0 - 2.0 * standOut);
    subpixelShift = subpixelShift * subpixelShift * subpixelAmount;

    // The two neighbours across the edge; the step towards the one with the larger gradient.
    float lumaBefore = horizontalSpan ? lumaN : lumaW;
    float lumaAfter = horizontalSpan ? lumaS : lumaE;
    float stepAcross = horizontalSpan ? texel.y : texel.x;
    float gradientBefore = lumaBefore - lumaM;
    float gradientAfter = lumaAfter - lumaM;
    bool towardsBefore = abs(gradientBefore) >= abs(gradientAfter);
    float gradient = max(abs(gradientBefore), abs(gradientAfter));
    float lumaPair = 0.5 * (lumaM + (towardsBefore ? lumaBefore : lumaAfter));
    if (towardsBefore)
        stepAcross = -stepAcross;

    // Walk along the edge's middle, half a texel towards the other side, until the luma leaves the edge's.
    vec2 along = horizontalSpan ? vec2(texel.x, 0.0) : vec2(0.0, texel.y);
    vec2 onEdge = st + (horizontalSpan ? vec2(0.0, 0.5 * stepAcross) : vec2(0.5 * stepAcross, 0.0));
    float gradientScaled = 0.25 * gradient;
    vec2 negative = onEdge;
    vec2 positive = onEdge;
    float endNegative = 0.0;
    float endPositive = 0.0;
    bool doneNegative = false;
    bool donePositive = false;
    // The last step is a guess beyond what was read.
    for (int i = 0; i < fxaaSearchSteps; i++) {
        float distance = FxaaSearchStep(i);
        bool reads = i < fxaaSearchSteps - 1;
        if (!doneNegative) {
            negative -= along * distance;
            if (reads) {
                endNegative = FxaaLumaAt(map, negative, texel) - lumaPair;
                doneNegative = abs(endNegative) >= gradientScaled;
            }
        }
        if (!donePositive) {
            positive += along * distance;
            if (reads) {
                endPositive = FxaaLumaAt(map, positive, texel) - lumaPair;
                donePositive = abs(endPositive) >= gradientScaled;
            }
        }
        if (doneNegative && donePositive)
            break;
    }

    float toNegative = horizontalSpan ? st.x - negative.x : st.y - negative.y;
    float toPositive = horizontalSpan ? positive.x - st.x : positive.y - st.y;
    // The shift holds only where the end that is nearer changes the other way than the centre does.
    bool centreBelow = lumaM - lumaPair < 0.0;
    bool nearerIsNegative = toNegative < toPositive;
    float nearerEnd = nearerIsNegative ? endNegative : endPositive;
    bool goodSpan = (nearerEnd < 0.0) != centreBelow;
    float edgeShift = goodSpan ? 0.5 - min(toNegative, toPositive) / (toNegative + toPositive) : 0.0;

    float shift = max(edgeShift, subpixelShift);
    vec2 shifted = st + (horizontalSpan ? vec2(0.0, shift * stepAcross) : vec2(shift * stepAcross, 0.0));
    return FxaaBilinear(map, shifted, texel);
}
